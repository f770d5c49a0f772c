/*
 * Builds a GDI font from a layout entry by first asking the system which character sets offer the
 * face, then filling in a LOGFONTW to match. The caller owns the returned handle and must free it
 * with DeleteObject.
 */
#include "fonts.h"

#include <cwchar>

namespace {

int CALLBACK NoteFound(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM found)
{
    *reinterpret_cast<bool *>(found) = true;
    // Zero ends the enumeration; one match is enough.
    return 0;
}

bool FaceInstalled(const wchar_t *face, BYTE charset)
{
    LOGFONTW query{};
    query.lfCharSet = charset;
    // The structure starts zeroed and the last element is never written, so the name stays
    // terminated.
    wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &query, NoteFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

}  // namespace

HFONT CreateLayoutFont(const lockdemo::LayoutFont &wanted, UINT dpi)
{
    LOGFONTW font{};
    // Negative means character height, not cell height: 14 at 144 dpi gives -21.
    font.lfHeight = -MulDiv(wanted.pixelHeight, dpi, lockdemo::kDesignDpi);  // character height
    font.lfWeight = wanted.bold ? FW_BOLD : FW_NORMAL;
    font.lfUnderline = wanted.underline;
    font.lfCharSet = GB2312_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    if (FaceInstalled(wanted.face, GB2312_CHARSET)) {
        wcsncpy(font.lfFaceName, wanted.face, LF_FACESIZE - 1);
    } else if (FaceInstalled(wanted.face, DEFAULT_CHARSET)) {
        wcsncpy(font.lfFaceName, wanted.face, LF_FACESIZE - 1);
        font.lfCharSet = DEFAULT_CHARSET;
    }
    return CreateFontIndirectW(&font);
}
