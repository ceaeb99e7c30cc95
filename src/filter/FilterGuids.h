// The class ids of the module's two filter classes and three property pages, and the interface ids the filter
// and its pins answer beside the platform's.
#pragma once

#include "params/ModuleConfigHelper.h"
#include "platform/Guid.h"

namespace DMX
{
// {DEE56715-7081-4D57-91A7-984AE2712268}
inline constexpr CLSID CLSID_NorvaneStreamParser = {
    0xDEE56715, 0x7081, 0x4D57, {0x91, 0xA7, 0x98, 0x4A, 0xE2, 0x71, 0x22, 0x68}};
// {4578D46F-1AAF-4FA6-AD9C-401A97CFA291}
inline constexpr CLSID CLSID_SettingsPage = {
    0x4578D46F, 0x1AAF, 0x4FA6, {0xAD, 0x9C, 0x40, 0x1A, 0x97, 0xCF, 0xA2, 0x91}};
// {A8786FBA-B1E0-41D8-9A3E-F56D4E226A51}: the demultiplexer's About page.
inline constexpr CLSID CLSID_AboutPage = {0xA8786FBA, 0xB1E0, 0x41D8, {0x9A, 0x3E, 0xF5, 0x6D, 0x4E, 0x22, 0x6A, 0x51}};
// {F7EF9722-1DEA-4430-B830-C54B382FC90C}: the stream parser's About page.
inline constexpr CLSID CLSID_AboutPageParser = {
    0xF7EF9722, 0x1DEA, 0x4430, {0xB8, 0x30, 0xC5, 0x4B, 0x38, 0x2F, 0xC9, 0x0C}};
// {82D6E791-5C82-11D4-8E7E-0050040F5390}
inline constexpr IID IID_IIndexConfig = {0x82D6E791, 0x5C82, 0x11D4, {0x8E, 0x7E, 0x00, 0x50, 0x04, 0x0F, 0x53, 0x90}};
} // namespace DMX
