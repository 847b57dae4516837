#include "MsgTestFiles.h"
#include "core/msg/MsgReader.h"

#include <gtest/gtest.h>
