// replaced by the sheet sources
