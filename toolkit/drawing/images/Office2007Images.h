#pragma once
// The process-wide style set of the Office 2007 look: an INI text resource (UTF-16LE, lines ended
// by a carriage return) naming colours and image resource names, and the images of the same
// module, drawn over any rectangle by a nine-grid that keeps their borders' size.

#include "platform/framework/CmdTarget.h"
#include "platform/framework/Collections.h"
#include "platform/framework/DC.h"
#include "platform/framework/Geometry.h"
#include "platform/framework/String.h"
#include "toolkit/drawing/SystemHelpers.h"

class CJQWOffice2007ImageSet;

class CJQWOffice2007Image : public CCmdTarget {
public:
    CJQWOffice2007Image();
    ~CJQWOffice2007Image() override;

    // Replaces the held bitmap: a "PNG" resource (premultiplied on load) wins over a bitmap
    // resource; only 32-bit images carry alpha.
    BOOL LoadFromResource(HMODULE module, const WCHAR* resourceName);

    CSize GetExtent() const;
    int GetWidth() const { return GetExtent().cx; }
    int GetHeight() const { return GetExtent().cy; }
    // Row `state` of `count` rows of equal height.
    CRect GetSource(int state = 0, int count = 1) const;

    // `margins` holds the widths of the source's fixed borders.
    void DrawImage(CDC* dc, const CRect& destination, CRect source, CRect margins);
    void DrawImage(CDC* dc, const CRect& destination, CRect source, CRect margins, COLORREF transparent);
    // Flag bit 0 makes the output carry alpha, for drawing on a glass frame.
    void DrawImage(CDC* dc, const CRect& destination, CRect source, CRect margins, COLORREF transparent, DWORD flags);
    void DrawPart(CDC* target, const CRect& destination, CDC* image, const CRect& source);
    void MirrorImage();

    HBITMAP GetBitmap() const { return m_bitmap; }
    BOOL IsAlphaImage() const { return m_alpha; }
    BOOL IsMirrored() const { return m_mirrored; }
    // Set by the themes whose images turn with a right-to-left layout.
    BOOL m_imageMirror = FALSE;

private:
    friend class CJQWOffice2007ImageSet;

    HBITMAP m_bitmap = nullptr;
    BOOL m_alpha = FALSE;
    BOOL m_mirrored = FALSE;
    CJQWCriticalSection* m_lock = nullptr;
};

class CJQWOffice2007ImageSet {
public:
    CJQWOffice2007ImageSet();
    ~CJQWOffice2007ImageSet();
    CJQWOffice2007ImageSet(const CJQWOffice2007ImageSet&) = delete;
    CJQWOffice2007ImageSet& operator=(const CJQWOffice2007ImageSet&) = delete;

    // Without an INI name, "OFFICE2007BLUE_INI" or else the module's first "TEXTFILE".
    BOOL SetHandle(HMODULE module, const WCHAR* iniName = nullptr, BOOL freeOnRelease = FALSE);
    BOOL IsValid() const { return m_iniStart != nullptr; }
    HMODULE GetHandle() const { return m_module; }

    // Upper case and trimmed; empty without such an entry.
    CString GetIniString(const WCHAR* section, const WCHAR* key) const;
    // -1 when the entry is empty.
    COLORREF GetImageColor(const WCHAR* section, const WCHAR* key) const;
    CString GetImageResourceName(const WCHAR* imageName) const;

    // The caller owns what LoadImage returns; GetImage's images stay the set's.
    CJQWOffice2007Image* LoadImage(const WCHAR* imageName) const;
    CJQWOffice2007Image* GetImage(const WCHAR* imageName);
    void RemoveAll();

private:
    HMODULE m_module = nullptr;
    BOOL m_freeOnRelease = FALSE;
    const char16_t* m_iniStart = nullptr;
    const char16_t* m_iniEnd = nullptr;
    CJQWCriticalSection m_lock;
    CMap<CString, const WCHAR*, CJQWOffice2007Image*, CJQWOffice2007Image*> m_images;
};

CJQWOffice2007ImageSet* GetOffice2007ImageSet();
