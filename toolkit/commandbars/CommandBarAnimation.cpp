/*
 * Fades changed parts of a bar from their old look to the new one. A cached bitmap holds the bar's
 * latest complete picture; Redraw draws the new look off screen, compares it with the cache and
 * queues a step holding the old and new pixels. A single timer then advances the queued steps
 * frame by frame, and OnPaint answers from the cache while it is still valid. If animation is off
 * or no usable cache exists, Redraw just invalidates the window and leaves the drawing to OnPaint.
 * The cache is updated before a fade ends, so it can be ahead of the screen.
 */
#include "toolkit/commandbars/CommandBarAnimation.h"

#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/drawing/DeviceContexts.h"

#include <algorithm>
#include <cstring>

namespace {

// Counters 0 to 5 are blended frames and 6 is the finished picture. With the first frame drawn at
// once by Redraw, a fade starting at 0 ends after six ticks, about 300 ms.
constexpr int kFrames = 6;
constexpr UINT kFrameDelay = 50;

BITMAPINFO TopDownInfo(int width, int height)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, and 32-bit rows need no padding, so the pixels
    // can be copied to and from a plain vector in one block.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Puts 32-bit pixels onto `dc` at `rect`.
void WriteBits(HDC dc, const CRect& rect, const std::vector<DWORD>& pixels)
{
    BITMAPINFO info = TopDownInfo(rect.Width(), rect.Height());
    void* bits = nullptr;
    HBITMAP section = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits)
        return;
    // The copy size comes from the vector, so it must hold exactly width times height pixels of
    // `rect`.
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof(DWORD));
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, section);
    ::BitBlt(dc, rect.left, rect.top, rect.Width(), rect.Height(), memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(section);
}

// Shared edges count as inside, so a rectangle is inside itself and a repeated redraw of the same
// area replaces its earlier step.
bool Inside(const CRect& inner, const CRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

} // namespace

CJQWCommandBarAnimation::~CJQWCommandBarAnimation() { OnDestroy(); }

BOOL CJQWCommandBarAnimation::IsAnimationOn() const
{
    if (!m_pBar)
        return FALSE;
    const CJQWPaintManager* manager = m_pBar->GetPaintManager();
    // Either switch is enough: the bar's own or the paint manager's.
    return m_pBar->IsAnimationEnabled() || (manager && manager->m_bEnableAnimation);
}

void CJQWCommandBarAnimation::DeleteCache()
{
    if (m_hCache)
        ::DeleteObject(m_hCache);
    // A null handle is what marks the cache as absent; m_szCache keeps its old value and means
    // nothing then.
    m_hCache = nullptr;
}

void CJQWCommandBarAnimation::OnDestroy()
{
    DeleteCache();
    StopAll();
}

void CJQWCommandBarAnimation::StopAll()
{
    m_steps.clear();
    if (m_nTimer && m_pBar && m_pBar->GetSafeHwnd())
        m_pBar->KillTimer(JQW_TIMER_ANIMATION);
    // Cleared even when there is no window to kill the timer on, because Redraw starts a timer
    // only while this is zero.
    m_nTimer = 0;
}

std::vector<DWORD> CJQWCommandBarAnimation::ReadBits(HDC dc, const CRect& rect)
{
    std::vector<DWORD> pixels(size_t(rect.Width()) * size_t(rect.Height()));
    BITMAPINFO info = TopDownInfo(rect.Width(), rect.Height());
    void* bits = nullptr;
    HBITMAP section = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // On failure the pixels stay zero, but the vector still has the full size that DrawFrame
    // indexes.
    if (!section || !bits)
        return pixels;
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, section);
    ::BitBlt(memory, 0, 0, rect.Width(), rect.Height(), dc, rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    std::memcpy(pixels.data(), bits, pixels.size() * sizeof(DWORD));
    ::DeleteObject(section);
    return pixels;
}

void CJQWCommandBarAnimation::Redraw(const CRect* rect, BOOL animate)
{
    HWND window = m_pBar ? m_pBar->GetSafeHwnd() : nullptr;
    if (!window)
        return;
    CRect client;
    ::GetClientRect(window, &client);
    CRect r;
    // Direct drawing needs a cache of the current client size to compare with; otherwise the
    // change goes through WM_PAINT below.
    if (rect && m_hCache && IsAnimationOn() && m_szCache == client.Size() && r.IntersectRect(rect, &client)) {
        CClientDC dc(m_pBar);
        CDC fresh;
        fresh.CreateCompatibleDC(&dc);
        // Sized to the whole client area so the bar draws in its usual coordinates, though only
        // `r` is filled. It is made from the window's DC because a new memory DC would give a
        // monochrome bitmap.
        HBITMAP picture = ::CreateCompatibleBitmap(dc.GetSafeHdc(), client.Width(), client.Height());
        HGDIOBJ oldPicture = ::SelectObject(fresh.GetSafeHdc(), picture);
        ::IntersectClipRect(fresh.GetSafeHdc(), r.left, r.top, r.right, r.bottom);
        m_pBar->DrawCommandBar(&fresh, r);
        ::SelectClipRgn(fresh.GetSafeHdc(), nullptr);
        HDC cacheDC = ::CreateCompatibleDC(dc.GetSafeHdc());
        HGDIOBJ oldCache = ::SelectObject(cacheDC, m_hCache);
        if (animate) {
            auto step = std::make_unique<Step>();
            step->rect = r;
            step->newBits = ReadBits(fresh.GetSafeHdc(), r);
            // Must be read before the cache takes the new picture on the next line. A change in
            // mid-fade therefore starts from the previous step's final look, not from the blend on
            // screen.
            step->oldBits = ReadBits(cacheDC, r);
            ::BitBlt(cacheDC, r.left, r.top, r.Width(), r.Height(), fresh.GetSafeHdc(), r.left, r.top, SRCCOPY);
            if (step->newBits != step->oldBits) {
                // Steps wholly within `r` lead to an outdated picture, so the new step replaces
                // them.
                m_steps.erase(std::remove_if(m_steps.begin(), m_steps.end(),
                                  [&](const std::unique_ptr<Step>& s) { return Inside(s->rect, r); }),
                    m_steps.end());
                if (!m_nTimer)
                    m_nTimer = m_pBar->SetTimer(JQW_TIMER_ANIMATION, kFrameDelay, nullptr);
                // The step lives on the heap, so this reference survives the move into the vector
                // and any reallocation. The cache is then deselected around DrawFrame, which may
                // select it itself: a bitmap fits in only one DC at a time.
                Step& added = *step;
                m_steps.push_back(std::move(step));
                ::SelectObject(cacheDC, oldCache);
                DrawFrame(dc.GetSafeHdc(), added);
                oldCache = ::SelectObject(cacheDC, m_hCache);
            }
        } else {
            // Plain redraws never wait: covered steps go, partly covered ones leave R alone.
            m_steps.erase(std::remove_if(m_steps.begin(), m_steps.end(),
                              [&](const std::unique_ptr<Step>& s) { return Inside(s->rect, r); }),
                m_steps.end());
            // Without these clips the next frame of an overlapping step would paint its older
            // pixels over the area just redrawn.
            for (auto& s : m_steps) {
                CRect meet;
                if (meet.IntersectRect(&s->rect, &r))
                    s->clips.push_back(r);
            }
            ::BitBlt(cacheDC, r.left, r.top, r.Width(), r.Height(), fresh.GetSafeHdc(), r.left, r.top, SRCCOPY);
            dc.BitBlt(r.left, r.top, r.Width(), r.Height(), &fresh, r.left, r.top, SRCCOPY);
        }
        ::SelectObject(cacheDC, oldCache);
        ::DeleteDC(cacheDC);
        ::SelectObject(fresh.GetSafeHdc(), oldPicture);
        ::DeleteObject(picture);
        return;
    }
    // No rectangle means the whole bar changed, so nothing in the cache is worth keeping.
    if (!rect)
        DeleteCache();
    // Tells OnPaint to draw the bar again instead of copying the outdated cache.
    m_bRedrawPending = TRUE;
    ::InvalidateRect(window, rect, FALSE);
}

void CJQWCommandBarAnimation::DrawFrame(HDC dc, Step& step)
{
    const CRect& r = step.rect;
    if (step.counter >= kFrames) {
        if (m_hCache) {
            HDC cacheDC = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(cacheDC, m_hCache);
            ::BitBlt(dc, r.left, r.top, r.Width(), r.Height(), cacheDC, r.left, r.top, SRCCOPY);
            ::SelectObject(cacheDC, old);
            ::DeleteDC(cacheDC);
        }
    } else {
        // The weight of the new pixels runs 0, 42, 85, 127, 170, 212. At counter 3, a channel
        // going from 100 to 200 gives (200 * 127 + 100 * 128) >> 8 = 149. The shift divides by 256
        // while the weights add up to 255, so blends come out slightly dark; the last frame copies
        // the cache to get exact colours.
        const int f = step.counter * 255 / kFrames;
        std::vector<DWORD> frame(step.newBits.size());
        for (size_t i = 0; i < frame.size(); ++i) {
            DWORD out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int n = int((step.newBits[i] >> shift) & 0xFF), o = int((step.oldBits[i] >> shift) & 0xFF);
                out |= DWORD(((n * f + o * (255 - f)) >> 8) & 0xFF) << shift;
            }
            frame[i] = out;
        }
        WriteBits(dc, r, frame);
    }
    // The finishing frame raises the counter above kFrames, which is the sign OnTimer removes a
    // step by.
    ++step.counter;
}

void CJQWCommandBarAnimation::OnTimer()
{
    HWND window = m_pBar ? m_pBar->GetSafeHwnd() : nullptr;
    if (!window) {
        StopAll();
        return;
    }
    {
        CClientDC dc(m_pBar);
        for (auto& step : m_steps) {
            // The clips belong to this step alone, so the region is reset before the next one
            // draws.
            for (const CRect& clip : step->clips)
                ::ExcludeClipRect(dc.GetSafeHdc(), clip.left, clip.top, clip.right, clip.bottom);
            DrawFrame(dc.GetSafeHdc(), *step);
            ::SelectClipRgn(dc.GetSafeHdc(), nullptr);
        }
    }
    m_steps.erase(std::remove_if(m_steps.begin(), m_steps.end(),
                      [](const std::unique_ptr<Step>& s) { return s->counter > kFrames; }),
        m_steps.end());
    if (m_steps.empty())
        StopAll();
}

void CJQWCommandBarAnimation::OnPaint(CDC* dc, const CRect& clip)
{
    CRect client;
    m_pBar->GetClientRect(&client);
    // After a resize the old picture no longer matches the window.
    if (m_hCache && m_szCache != client.Size())
        DeleteCache();
    if (!IsActive()) {
        DeleteCache();
        {
            // Background, then controls: drawn off screen, the bar never shows between the two.
            CJQWBufferDC buffer(dc->GetSafeHdc(), clip);
            ::SetLayout(buffer.GetSafeHdc(), ::GetLayout(dc->GetSafeHdc()));
            m_pBar->DrawCommandBar(&buffer, clip);
        }
        StopAll();
    } else if (m_bRedrawPending || !m_hCache) {
        CRect area = clip;
        if (!m_hCache) {
            m_hCache = ::CreateCompatibleBitmap(dc->GetSafeHdc(), client.Width(), client.Height());
            m_szCache = client.Size();
            // A new bitmap has undefined contents, so all of it must be drawn, not just the clip.
            area = client;
        }
        HDC cacheDC = ::CreateCompatibleDC(dc->GetSafeHdc());
        HGDIOBJ old = ::SelectObject(cacheDC, m_hCache);
        ::IntersectClipRect(cacheDC, area.left, area.top, area.right, area.bottom);
        m_pBar->DrawCommandBar(CDC::FromHandle(cacheDC), area);
        ::SelectClipRgn(cacheDC, nullptr);
        dc->BitBlt(area.left, area.top, area.Width(), area.Height(), CDC::FromHandle(cacheDC), area.left, area.top, SRCCOPY);
        ::SelectObject(cacheDC, old);
        ::DeleteDC(cacheDC);
        // The new picture is already on screen; steps left running would bring old pixels back.
        StopAll();
    } else {
        HDC cacheDC = ::CreateCompatibleDC(dc->GetSafeHdc());
        HGDIOBJ old = ::SelectObject(cacheDC, m_hCache);
        // Nothing changed, the window was only uncovered. Running steps are kept and draw their
        // next frame over this copy.
        dc->BitBlt(0, 0, client.Width(), client.Height(), CDC::FromHandle(cacheDC), 0, 0, SRCCOPY);
        ::SelectObject(cacheDC, old);
        ::DeleteDC(cacheDC);
    }
    m_bRedrawPending = FALSE;
}
