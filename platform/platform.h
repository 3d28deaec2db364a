// The one interface the programs and the toolkit use: the PC's memory,
// BIOS, DOS and devices.
#pragma once
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/critical_error.h"
#include "platform/ctrl_break.h"
#include "platform/dos.h"
#include "platform/dos_file.h"
#include "platform/ems.h"
#include "platform/exec.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/serial.h"
#include "platform/video.h"
#include "platform/xms.h"
