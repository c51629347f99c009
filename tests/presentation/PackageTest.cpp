// Opening failures, saving, closing, and decks written by other programs.
#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace deck;
