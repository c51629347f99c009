// replaced by the object model sources
