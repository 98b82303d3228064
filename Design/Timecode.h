#pragma once
// The timecode rule lives with the engine, which writes timecodes into its
// notices too; the views include it from here.

#include "Engine/Model/Timecode.h"
