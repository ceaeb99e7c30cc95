// Memory blocks by handle (GlobalAlloc and its kin) and a stream over one (CreateStreamOnHGlobal): how a stream
// form of an object's state is made and read in memory.
//
// A block is reached only through GlobalLock, whatever flags it was made with: a handle is never the memory
// itself. A stream grows its block as it is written; the block may then be larger than the stream (GlobalSize
// against Stat), and a block that is locked cannot grow (STG_E_MEDIUMFULL), so a pointer from GlobalLock stays
// valid while it is held.
#pragma once

#include "platform/ComInterfaces.h"

using HGLOBAL = void*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHResult(0x80030001u);
constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009u);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070u);

// Null when memory is short.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The block's memory, counted as one more lock; null for a null handle.
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while the block is still locked afterwards.
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
// Null on success; a locked block is freed all the same.
HGLOBAL GlobalFree(HGLOBAL hMem);

// A stream over the block (a new empty one when hGlobal is null), sized as the block is, at position 0; with
// fDeleteOnRelease its last Release frees the block.
// - Read answers S_OK with the bytes it could read, also fewer than asked (none at or past the end).
// - Write grows the stream; a write at a position past the end fills the gap with zeros.
// - Seek may go past the end; a position below 0 or beyond 2^64 - 1 is STG_E_INVALIDFUNCTION and changes
//   nothing. A size that memory cannot hold is E_OUTOFMEMORY.
// - Commit and Revert do nothing (there is no transaction); region locks are STG_E_INVALIDFUNCTION; Clone is
//   E_NOTIMPL; Stat tells the stream's size, with no name.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);
// The block under a stream that CreateStreamOnHGlobal made; E_INVALIDARG for any other stream.
HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal);
