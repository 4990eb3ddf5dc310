// Resource identifiers of Bravik.exe, shared by the resource scripts and the code.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_ZR417UPDATER_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_EDIT_FILENAME 1000
#define IDC_BUTTON_OPENFILE 1001
#define IDC_PROGRESS 1002
#define IDC_STATIC_PERCENT 1003
#define IDC_STATIC_CHECKSUM 1004
#define IDC_STATIC_DEVICE 1005
#define IDC_BUTTON_OPENHEXFILE 1010
#define IDC_BUTTON_SAVEAS 1011

/* The About item of the system menu; system commands keep their low four bits free. */
#define IDM_ABOUTBOX 0x0010
