// Every text the operator reads in the two windows, written once: the Qt window, the Win32
// dialog code, the shared download run and the Win32 resource scripts all take them from here.
#pragma once

#include "i18n/marker.h"
#include "ui/bravik_version.h"

// Resource scripts see only these macros (they cannot read C++); the code below uses the named
// constants made from them.
#define BRAVIK_TEXT_APP_NAME "Bravik"
#define BRAVIK_TEXT_RIGHTS_NOTICE "Copyright (C) 2026 Bravik"
#define BRAVIK_TEXT_ABOUT_VERSION "Version " BRAVIK_VERSION_TEXT
#define BRAVIK_TEXT_ABOUT_ITEM N_("&About Bravik...")
#define BRAVIK_TEXT_OK N_("OK")

#define BRAVIK_TEXT_DIALOG_CAPTION "ZR04170 ISP(0E8F, 310D)"
#define BRAVIK_TEXT_DOWNLOAD N_("&Download")
#define BRAVIK_TEXT_EXIT N_("E&xit")
#define BRAVIK_TEXT_FILE_NAME_LABEL N_("File Name:")
#define BRAVIK_TEXT_OPEN_FILE N_("&OpenFile...")
#define BRAVIK_TEXT_CHECKSUM_LABEL N_("Checksum:")
#define BRAVIK_TEXT_CHECKSUM_TEMPLATE "0000"
#define BRAVIK_TEXT_PROGRESS_LABEL N_("Progress:")
#define BRAVIK_TEXT_PROGRESS_TEMPLATE "Progress1"
#define BRAVIK_TEXT_PERCENT_TEMPLATE "0%"
#define BRAVIK_TEXT_OPEN_HEX_FILE "OpenHexFile"
#define BRAVIK_TEXT_SAVE_AS N_("Save as...")
#define BRAVIK_TEXT_SHA256_LABEL N_("SHA-256:")
// Alt+Y, not Alt+C: the station has "&Close".
#define BRAVIK_TEXT_COPY N_("Cop&y")

#ifndef RC_INVOKED

#include <cstddef>

#include "flash/texts.h"

namespace bravik {

// --- Names and the About box ---
inline constexpr const char* APP_DISPLAY_NAME = BRAVIK_TEXT_APP_NAME;  // the program, not a title
inline constexpr const char* APP_DESKTOP_NAME = BRAVIK_DESKTOP_ID;     // its desktop entry
inline constexpr const char* ABOUT_CAPTION = BRAVIK_TEXT_APP_NAME;
inline constexpr const char* ABOUT_NAME = BRAVIK_TEXT_APP_NAME;
inline constexpr const char* ABOUT_RIGHTS_NOTICE = BRAVIK_TEXT_RIGHTS_NOTICE;
inline constexpr const char* ABOUT_VERSION = BRAVIK_TEXT_ABOUT_VERSION;
inline constexpr const char* ABOUT_ITEM = BRAVIK_TEXT_ABOUT_ITEM;
inline constexpr const char* OK_TEXT = BRAVIK_TEXT_OK;
// The question boxes' buttons (the toolkit's own words in English).
inline constexpr const char* YES_TEXT = N_("&Yes");
inline constexpr const char* NO_TEXT = N_("&No");

// --- The main window (template 102) ---
inline constexpr const char* DIALOG_CAPTION = BRAVIK_TEXT_DIALOG_CAPTION;
inline constexpr const char* DOWNLOAD_TEXT = BRAVIK_TEXT_DOWNLOAD;
inline constexpr const char* EXIT_TEXT = BRAVIK_TEXT_EXIT;
inline constexpr const char* FILE_NAME_LABEL = BRAVIK_TEXT_FILE_NAME_LABEL;
inline constexpr const char* OPEN_FILE_TEXT = BRAVIK_TEXT_OPEN_FILE;
inline constexpr const char* CHECKSUM_LABEL = BRAVIK_TEXT_CHECKSUM_LABEL;
inline constexpr const char* CHECKSUM_TEMPLATE_TEXT = BRAVIK_TEXT_CHECKSUM_TEMPLATE;
inline constexpr const char* PROGRESS_LABEL = BRAVIK_TEXT_PROGRESS_LABEL;
inline constexpr const char* PERCENT_TEMPLATE_TEXT = BRAVIK_TEXT_PERCENT_TEMPLATE;
inline constexpr const char* OPEN_HEX_FILE_TEXT = BRAVIK_TEXT_OPEN_HEX_FILE;
inline constexpr const char* SAVE_AS_TEXT = BRAVIK_TEXT_SAVE_AS;
// The loaded file's SHA-256, shortened to SHA256_SHOWN_DIGITS and an ellipsis; Copy takes it
// whole, to compare with a release note or to paste as a pin.
inline constexpr const char* SHA256_LABEL = BRAVIK_TEXT_SHA256_LABEL;
inline constexpr const char* COPY_TEXT = BRAVIK_TEXT_COPY;
inline constexpr std::size_t SHA256_SHOWN_DIGITS = 16;
inline constexpr const char* SHA256_ELLIPSIS = "\u2026";
// What the loaded file's signature says (flash::SignatureCheck::Shown()).
inline constexpr const char* SIGNATURE_LINE = N_("Signature: %1");
// A valid signature and the key that verified it (%1 what it says, %2 the key's fingerprint,
// shortened as SHA256_LABEL's).
inline constexpr const char* SIGNATURE_WITH_KEY = N_("%1 (key %2)");

// --- File choosers: default extension and "description|pattern|...||" filter ---
inline constexpr const char* HEX_DEFAULT_EXTENSION = "*.hex";
inline constexpr const char* HEX_FILTER =
    N_("Firmware Update File (*.hex)|*.hex|All files (*.*)|*.*||");
inline constexpr const char* BIN_DEFAULT_EXTENSION = "*.bin";
inline constexpr const char* BIN_FILTER =
    N_("ZR417 Firmware Update File (*.bin)|*.bin|All files (*.*)|*.*||");

// --- The download run's outcomes: the engine's texts (flash/texts.h) ---
// A file with findings is sent only when the operator says so: the question (the file, its
// findings one a line, then MSG_SEND_ANYWAY). A No is recorded with the engine's reason.
inline constexpr const char* MSG_FINDINGS_QUESTION =
    N_("%1 has findings: some of it was ignored or looks wrong:");
inline constexpr const char* MSG_SEND_ANYWAY = N_("Send it anyway?");
// A file whose signature is refused (keys are trusted here) is sent only when the operator says
// so: the file and what its signature says, an empty line, then MSG_SEND_ANYWAY. A No is
// recorded with the engine's reason.
inline constexpr const char* MSG_SIGNATURE_QUESTION =
    N_("%1 is not signed by a key this computer trusts: %2.");
// Key files lie here and none can be trusted (%1 the file, %2 each key file's problem).
inline constexpr const char* MSG_KEY_PROBLEM_QUESTION =
    N_("%1 cannot be checked: no trusted key on this computer can be used (%2).");

// --- Boxes of the file commands (a headline, an empty line, then what failed) ---
inline constexpr const char* MSG_FILE_NOT_OPENED = N_("The file could not be opened.");
inline constexpr const char* MSG_FILE_NOT_READ = N_("The file could not be read.");
inline constexpr const char* MSG_IMAGE_NOT_WRITTEN = N_("The image could not be written.");
// The texts with %1, %2, %3 are filled in by FillText (flash/texts.h).
inline constexpr const char* HEX_FORMAT_ERROR =
    N_("%1, line %2: data byte %3 is missing; the record ends too early.");
inline constexpr const char* FILE_ERROR = "%1: %2";  // the path, the system's reason
// The warning after a load that found something to report, then one finding a line.
inline constexpr const char* MSG_FINDINGS =
    N_("%1 was loaded, but some of it was ignored or looks wrong:");
inline constexpr const char* FINDING_ON_LINE = N_("line %1: %2");
// Each finding of a box on a line of its own behind a bullet; past FINDINGS_SHOWN of them, one
// line counts the rest.
inline constexpr const char* FINDING_BULLET = "\u2022 ";
inline constexpr std::size_t FINDINGS_SHOWN = 10;
inline constexpr const char* FINDINGS_MORE = N_("and %1 more");

// --- The success box's second line: the device written, and its port when known ---
inline constexpr const char* MSG_WROTE_DEVICE = N_("Written to %1 on port %2");
inline constexpr const char* MSG_WROTE_DEVICE_NO_PORT = N_("Written to %1");

// --- Windows' log-off and shutdown screen, while a device is written ---
inline constexpr const char* SESSION_END_HELD =
    N_("Firmware is being written to a device. Windows can end once the transfer is over.");

// --- The device line under the progress bar ---
inline constexpr const char* DEVICE_LINE_NONE = N_("No 0E8F:310D device connected");
inline constexpr const char* DEVICE_LINE_ONE =
    N_("0E8F:310D connected: %1");  // its port, or its path
inline constexpr const char* DEVICE_LINE_MANY =
    N_("%1 devices connected; Download writes to the first, %2");

}  // namespace bravik

#endif
