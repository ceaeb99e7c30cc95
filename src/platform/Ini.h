// Reading INI files with the semantics of GetPrivateProfileIntW / GetPrivateProfileStringW.
//
// The file is UTF-8 (a byte-order mark is skipped) or UTF-16LE with its byte-order mark. Lines are "[section]",
// "key=value" or comments starting with ";"; section and key names compare without regard to case and the first
// match counts; names and values lose their surrounding blanks, and a value in matching single or double quotes
// loses the quotes. The file is read anew by every call. A null section or key answers the default.
#pragma once

#include "platform/Types.h"

// The integer value of the key, or the default when the file, the section or the key is missing or the value is
// empty. The value is read as GetPrivateProfileInt does: leading blanks, an optional sign, then "0x" and
// hexadecimal digits or decimal digits, up to the first other character (no digits: 0); a negative value is
// answered in two's complement.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);

// Copies the value (else the default, null meaning "", without its trailing blanks) into the buffer, cut to
// size - 1 characters and terminated; answers the characters copied, terminator excluded.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
