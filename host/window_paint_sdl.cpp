// The SDL2 substitute's painting (hosts without Windows): BeginPaint and EndPaint over the
// invalid part of a window, StretchDIBits of a 32-bit bitmap at any scale with the nearest pixel
// (COLORONCOLOR), and PatBlt's BLACKNESS. A paint presents through a hardware renderer, scaled
// there, or else through the window surface (X shared memory), never through a software OpenGL.
// On the surface only what changed is scaled again and sent: each changed source row is built
// once and copied for its repeats, and a black band already shown is neither filled nor sent again.

#include <SDL2/SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/win32_window.hpp"
#include "host/window_sdl.hpp"
#include "host/window_sdl_record.hpp"

namespace vesk::portable::win32_window::sdl {

namespace {

// True for a renderer the GPU runs; Mesa's software rasterisers name themselves in GL_RENDERER.
bool hardware_renderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0) return false;
    if (SDL_strncasecmp(info.name, "opengl", 6) != 0) return true;
    using GetString = const unsigned char* (*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = get_string == nullptr ? nullptr : reinterpret_cast<const char*>(get_string(0x1F01));
    if (name == nullptr) return false;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* software : {"llvmpipe", "softpipe", "software", "swrast"}) {
        if (lower.find(software) != std::string::npos) return false;
    }
    return true;
}

}  // namespace

void drop_renderer(ww::Presenter& p) {
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    if (p.renderer != nullptr) SDL_DestroyRenderer(p.renderer);
    p = ww::Presenter{};
}

namespace {

// Presents `window` through `renderer` from now on, or through the window surface when it is null.
bool present_through(ww::Window window, SDL_Renderer* renderer) {
    drop_renderer(window->presenter);
    if (renderer == nullptr) return false;
    window->presenter.renderer = renderer;
    return true;
}

}  // namespace

void start_presenting(ww::Window window) {
    // A renderer the GPU runs scales the picture there; without one the surface serves.
    SDL_Renderer* renderer = SDL_CreateRenderer(window->sdl, -1, SDL_RENDERER_ACCELERATED);
    if (renderer != nullptr && !hardware_renderer(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    present_through(window, renderer);
}

std::int32_t invalidate_rect(ww::Window window, const ww::Rect* rect, std::int32_t) {
    if (!live(window)) {
        fail(ww::error_invalid_window_handle);
        return 0;
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    ww::Rect area{0, 0, w, h};
    if (rect != nullptr) {
        area = ww::Rect{std::max(0, rect->left), std::max(0, rect->top), std::min(w, rect->right),
                        std::min(h, rect->bottom)};
        if (area.left >= area.right || area.top >= area.bottom) return 1;
    }
    ww::Rect& r = window->invalid_rect;
    if (!window->invalid) {
        r = area;
    } else {
        r = ww::Rect{std::min(r.left, area.left), std::min(r.top, area.top), std::max(r.right, area.right),
                     std::max(r.bottom, area.bottom)};
    }
    window->invalid = true;
    return 1;
}

ww::DeviceContext begin_paint(ww::Window window, ww::PaintStruct* paint) {
    if (!live(window) || paint == nullptr) {
        fail(ww::error_invalid_window_handle);
        return nullptr;
    }
    *paint = ww::PaintStruct{};
    paint->context = &window->context;
    if (window->invalid) {
        paint->paint = window->invalid_rect;
    } else {
        client_rect(window, &paint->paint);
    }
    window->invalid = false;
    window->painting = true;
    window->presenter.drawn = false;
    return paint->context;
}

namespace {

// Shows what the paint drew: through the renderer, or the parts of the surface that changed.
void present(ww::WindowTag& window) {
    ww::Presenter& p = window.presenter;
    if (p.renderer != nullptr) {
        // A renderer's back buffer holds nothing worth showing until a paint draws on it.
        if (p.drawn) SDL_RenderPresent(p.renderer);
        p.drawn = false;
        return;
    }
    if (p.whole) {
        SDL_UpdateWindowSurface(window.sdl);
        p.sent = SDL_Rect{0, 0, 0, 0};
        SDL_GetWindowSize(window.sdl, &p.sent.w, &p.sent.h);
    } else {
        if (!SDL_RectEmpty(&p.dirty)) SDL_UpdateWindowSurfaceRects(window.sdl, &p.dirty, 1);
        p.sent = p.dirty;
    }
    p.whole = false;
    p.dirty = SDL_Rect{};
}

}  // namespace

std::int32_t end_paint(ww::Window window, const ww::PaintStruct*) {
    if (!live(window)) return 1;
    if (window->painting) present(*window);
    window->painting = false;
    return 1;
}

// --- GDI32 ---

int set_stretch_mode(ww::DeviceContext context, int mode) {
    if (context == nullptr || !live(context->window) || mode < 1 || mode > 4) return 0;
    const int previous = context->stretch_mode;
    context->stretch_mode = mode;
    return previous;
}

namespace {

// The rows of a 32-bit bitmap, top-down whatever its stored order.
struct BitmapRows {
    const std::uint32_t* bits;
    std::int64_t width;
    std::int64_t height;  // negative when stored top-down
    const std::uint32_t* operator()(std::int64_t y) const {
        const std::int64_t stored = height < 0 ? y : height - 1 - y;
        return bits + stored * width;
    }
};

struct Stretch {
    int x_dest, y_dest, dest_width, dest_height, x_src, y_src, src_width, src_height;
};

void mark_dirty(ww::Presenter& p, const SDL_Rect& area) {
    if (SDL_RectEmpty(&area)) return;
    if (SDL_RectEmpty(&p.dirty)) {
        p.dirty = area;
    } else {
        SDL_UnionRect(&p.dirty, &area, &p.dirty);
    }
}

// The pixels [first, end) outside which two rows are equal, in whole groups of four; first == end
// for equal rows.
struct Span {
    int first;
    int end;
};

Span changed_span(const std::uint32_t* now, const std::uint32_t* before, int width) {
    int first = 0;
#if defined(__SSE2__)
    const auto differs = [&](int at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + at));
        return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) != 0xFFFF;
    };
    while (first + 4 <= width && !differs(first)) first += 4;
    if (first + 4 <= width) {
        int end = width & ~3;
        if (end < width && std::memcmp(now + end, before + end, static_cast<std::size_t>(width - end) * 4) != 0) {
            return {first, width};
        }
        while (!differs(end - 4)) end -= 4;
        return {first, end};
    }
#endif
    while (first < width && now[first] == before[first]) ++first;
    if (first == width) return {width, width};
    int end = width;
    while (now[end - 1] == before[end - 1]) --end;
    return {first & ~3, std::min(width, (end + 3) & ~3)};
}

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The surface `p` last drew on; when SDL has made it anew (the window was resized), nothing of
// what the presenter knew it to show holds any more.
void follow_surface(ww::Presenter& p, SDL_Surface* surface) {
    const std::int64_t key[5] = {reinterpret_cast<std::intptr_t>(surface),
                                 reinterpret_cast<std::intptr_t>(surface->pixels), surface->w, surface->h,
                                 surface->pitch};
    if (std::equal(key, key + 5, p.surface_key)) return;
    std::copy(key, key + 5, p.surface_key);
    forget_surface(p);
}

// Something other than the scaled picture drew over `area`.
void drawn_over(ww::Presenter& p, const SDL_Rect& area) {
    if (p.shown_valid && SDL_HasIntersection(&area, &p.shown_area)) p.shown_valid = false;
    std::erase_if(p.black, [&area](const SDL_Rect& black) { return SDL_HasIntersection(&area, &black); });
}

// Where each source column (or row) lands: entry i is the first surface position that shows
// source column i or a later one, clipped to [clip_first, clip_end); entry `size` ends the last.
// Destination offset d shows source column d * size / dest_size, as COLORONCOLOR keeps.
void place(std::vector<int>& start, int dest, int dest_size, int size, int clip_first, int clip_end) {
    start.resize(static_cast<std::size_t>(size) + 1);
    for (int i = 0; i <= size; ++i) {
        const std::int64_t offset = (std::int64_t{i} * dest_size + size - 1) / size;
        start[static_cast<std::size_t>(i)] =
            static_cast<int>(std::clamp<std::int64_t>(dest + offset, clip_first, clip_end));
    }
}

// Source pixels [first, end) across a surface row, each over its columns, touching nothing
// outside them; they are kept in `seen` too. Returns whether `next`, the surface row below, was
// drawn too (only for whole factors, where that spares a copy).
bool build_row(const std::uint32_t* in, std::uint32_t* seen, const int* column_start, int first, int end,
               std::uint32_t* row, std::uint32_t* next, std::uint32_t alpha, int factor) {
    const auto fill = [&](int c) { std::fill(row + column_start[c], row + column_start[c + 1], in[c] | alpha); };
#if defined(__SSE2__)
    // Columns a whole number of times as wide: four pixels at a time.
    if (factor == 1 || factor == 2) {
        const __m128i set = _mm_set1_epi32(static_cast<int>(alpha));
        std::uint32_t* out = row + column_start[first];
        const std::ptrdiff_t below = next == nullptr ? 0 : next - row;
        int c = first;
        for (; c + 4 <= end; c += 4, out += 4 * factor) {
            const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(seen + c), source);
            const __m128i p = _mm_or_si128(source, set);
            if (factor == 1) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), p);
                if (below != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + below), p);
            } else {
                const __m128i low = _mm_unpacklo_epi32(p, p);
                const __m128i high = _mm_unpackhi_epi32(p, p);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), high);
                if (below != 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + below), low);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + below + 4), high);
                }
            }
        }
        std::copy(in + c, in + end, seen + c);
        for (; c < end; ++c) {
            fill(c);
            if (next != nullptr) std::fill(next + column_start[c], next + column_start[c + 1], in[c] | alpha);
        }
        return next != nullptr;
    }
#endif
    std::copy(in + first, in + end, seen + first);
#if defined(__SSE2__)
    // Else four at a time from each pixel's first column, up to three past its run, which the next
    // pixel's run overwrites; the last pixels, whose excess would pass the end, exactly.
    const int limit = column_start[end] - 3;
    int c = first;
    for (; c < end && column_start[c + 1] <= limit; ++c) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(in[c] | alpha));
        for (int x = column_start[c]; x < column_start[c + 1]; x += 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
        }
    }
    for (; c < end; ++c) fill(c);
#else
    (void)next;
    (void)factor;
    for (int c = first; c < end; ++c) fill(c);
#endif
    return false;
}

// The picture scaled onto a 32-bit surface, nearest pixel. Only the parts of source rows that
// differ from what the surface already shows in this geometry are drawn again: each such part is
// built once, in the first surface row it covers, and copied onto the others.
void scale_changed_rows(ww::Presenter& p, SDL_Surface* surface, const BitmapRows& rows, const Stretch& s,
                        std::uint32_t alpha) {
    const int x0 = static_cast<int>(std::max<std::int64_t>(0, s.x_dest));
    const int x1 = static_cast<int>(std::min<std::int64_t>(surface->w, std::int64_t{s.x_dest} + s.dest_width));
    const int y0 = static_cast<int>(std::max<std::int64_t>(0, s.y_dest));
    const int y1 = static_cast<int>(std::min<std::int64_t>(surface->h, std::int64_t{s.y_dest} + s.dest_height));
    if (x0 >= x1 || y0 >= y1) return;
    const std::int64_t geometry[7] = {s.x_dest, s.y_dest, s.dest_width, s.dest_height, s.src_width, s.src_height,
                                      alpha};
    const bool known = p.shown_valid && std::equal(geometry, geometry + 7, p.shown_geometry);
    if (!known) {
        const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
        drawn_over(p, area);
        place(p.column_start, s.x_dest, s.dest_width, s.src_width, x0, x1);
        place(p.row_start, s.y_dest, s.dest_height, s.src_height, y0, y1);
        p.shown.resize(static_cast<std::size_t>(s.src_width) * static_cast<std::size_t>(s.src_height));
        // Columns a whole number of times as wide, none of them clipped, are built in fours.
        const bool whole_width = s.x_dest >= 0 && std::int64_t{s.x_dest} + s.dest_width <= surface->w;
        p.factor = whole_width && s.dest_width % s.src_width == 0 ? s.dest_width / s.src_width : 0;
        p.shown_area = area;
        p.shown_valid = true;
        std::copy(geometry, geometry + 7, p.shown_geometry);
    }
    // The source columns and rows that reach the surface.
    const int c0 = static_cast<int>((std::int64_t{x0} - s.x_dest) * s.src_width / s.dest_width);
    const int c1 = static_cast<int>((std::int64_t{x1} - 1 - s.x_dest) * s.src_width / s.dest_width) + 1;
    const int r0 = static_cast<int>((std::int64_t{y0} - s.y_dest) * s.src_height / s.dest_height);
    const int r1 = static_cast<int>((std::int64_t{y1} - 1 - s.y_dest) * s.src_height / s.dest_height) + 1;
    const int* column_start = p.column_start.data();
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    SDL_Rect redrawn{x1, y1, 0, 0};  // as left, top, right, bottom until the end
    for (int r = r0; r < r1; ++r) {
        const int top = p.row_start[static_cast<std::size_t>(r)];
        const int bottom = p.row_start[static_cast<std::size_t>(r) + 1];
        if (top == bottom) continue;  // a row the scale leaves out
        const std::uint32_t* in = rows(s.y_src + std::int64_t{r}) + s.x_src;
        std::uint32_t* seen = p.shown.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(s.src_width);
        Span span{c0, c1};
        if (known) {
            span = changed_span(in + c0, seen + c0, c1 - c0);
            if (span.first == span.end) continue;
            span = {c0 + span.first, c0 + span.end};
        }
        const int left = column_start[span.first];
        const int right = column_start[span.end];
        auto* first_row = reinterpret_cast<std::uint32_t*>(pixels + std::ptrdiff_t{top} * surface->pitch);
        auto* second_row = bottom - top > 1 ? reinterpret_cast<std::uint32_t*>(
                                                  pixels + std::ptrdiff_t{top + 1} * surface->pitch)
                                            : nullptr;
        const bool two =
            build_row(in, seen, column_start, span.first, span.end, first_row, second_row, alpha, p.factor);
        for (int y = top + (two ? 2 : 1); y < bottom; ++y) {
            std::memcpy(reinterpret_cast<std::uint32_t*>(pixels + std::ptrdiff_t{y} * surface->pitch) + left,
                        first_row + left, static_cast<std::size_t>(right - left) * 4);
        }
        redrawn = {std::min(redrawn.x, left), std::min(redrawn.y, top), std::max(redrawn.w, right),
                   std::max(redrawn.h, bottom)};
    }
    if (redrawn.w > redrawn.x) {
        mark_dirty(p, SDL_Rect{redrawn.x, redrawn.y, redrawn.w - redrawn.x, redrawn.h - redrawn.y});
    }
}

// Any stretch onto a surface of another pixel format, nearest pixel, as COLORONCOLOR deletes rows
// and columns; all of it is drawn.
void stretch_rows(ww::Presenter& p, SDL_Surface* surface, const BitmapRows& rows, const Stretch& s) {
    const int x0 = std::max(0, s.x_dest);
    const int x1 = static_cast<int>(std::min<std::int64_t>(surface->w, std::int64_t{s.x_dest} + s.dest_width));
    const int y0 = std::max(0, s.y_dest);
    const int y1 = static_cast<int>(std::min<std::int64_t>(surface->h, std::int64_t{s.y_dest} + s.dest_height));
    if (x0 >= x1 || y0 >= y1) return;
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* in = rows(s.y_src + (std::int64_t{y} - s.y_dest) * s.src_height / s.dest_height) + s.x_src;
        std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t v = in[(std::int64_t{x} - s.x_dest) * s.src_width / s.dest_width];
            const Uint32 mapped = SDL_MapRGB(surface->format, static_cast<Uint8>(v >> 16), static_cast<Uint8>(v >> 8),
                                             static_cast<Uint8>(v));
            std::memcpy(out + static_cast<std::ptrdiff_t>(x) * surface->format->BytesPerPixel, &mapped,
                        surface->format->BytesPerPixel);
        }
    }
    const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
    drawn_over(p, area);
    mark_dirty(p, area);
}

bool draw_on_surface(ww::WindowTag& window, const BitmapRows& rows, const Stretch& s) {
    SDL_Surface* surface = SDL_GetWindowSurface(window.sdl);
    if (surface == nullptr) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    follow_surface(window.presenter, surface);
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        scale_changed_rows(window.presenter, surface, rows, s, format == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0);
    } else {
        stretch_rows(window.presenter, surface, rows, s);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return true;
}

// The source rectangle into the renderer's streaming texture, scaled onto the destination by the
// renderer with the nearest texel.
bool draw_through_renderer(ww::Presenter& p, const BitmapRows& rows, const Stretch& s) {
    if (p.texture == nullptr || p.texture_width != s.src_width || p.texture_height != s.src_height) {
        if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, s.src_width,
                                      s.src_height);
        p.texture_width = p.texture == nullptr ? 0 : s.src_width;
        p.texture_height = p.texture == nullptr ? 0 : s.src_height;
        if (p.texture == nullptr || SDL_SetTextureScaleMode(p.texture, SDL_ScaleModeNearest) != 0) return false;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(p.texture, nullptr, &pixels, &pitch) != 0) return false;
    for (int r = 0; r < s.src_height; ++r) {
        std::memcpy(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(r) * pitch,
                    rows(s.y_src + std::int64_t{r}) + s.x_src, static_cast<std::size_t>(s.src_width) * 4);
    }
    SDL_UnlockTexture(p.texture);
    if (!p.drawn) {
        SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
        SDL_RenderClear(p.renderer);
    }
    const SDL_Rect to{s.x_dest, s.y_dest, s.dest_width, s.dest_height};
    if (SDL_RenderCopy(p.renderer, p.texture, nullptr, &to) != 0) return false;
    p.drawn = true;
    return true;
}

}  // namespace

int stretch_bits(ww::DeviceContext context, int x_dest, int y_dest, int dest_width, int dest_height, int x_src,
                 int y_src, int src_width, int src_height, const void* bits, const ww::BitmapInfo* info,
                 std::uint32_t usage, std::uint32_t rop) {
    if (context == nullptr || !live(context->window) || bits == nullptr || info == nullptr) return 0;
    const ww::BitmapInfoHeader& h = info->header;
    if (h.size < sizeof(ww::BitmapInfoHeader) || h.planes != 1 || h.bit_count != 32 || h.compression != ww::bi_rgb ||
        h.width <= 0 || h.height == 0 || usage != ww::dib_rgb_colors || rop != ww::srccopy) {
        return 0;
    }
    if (dest_width <= 0 || dest_height <= 0 || src_width <= 0 || src_height <= 0) return 0;
    const std::int64_t bitmap_height = h.height < 0 ? -std::int64_t{h.height} : h.height;
    if (x_src < 0 || y_src < 0 || std::int64_t{x_src} + src_width > h.width ||
        std::int64_t{y_src} + src_height > bitmap_height) {
        return 0;
    }
    const BitmapRows rows{static_cast<const std::uint32_t*>(bits), h.width,
                          h.height < 0 ? -bitmap_height : bitmap_height};
    const Stretch stretch{x_dest, y_dest, dest_width, dest_height, x_src, y_src, src_width, src_height};
    ww::WindowTag& window = *context->window;
    const bool drawn = window.presenter.renderer != nullptr ? draw_through_renderer(window.presenter, rows, stretch)
                                                            : draw_on_surface(window, rows, stretch);
    return drawn ? src_height : 0;
}

// BLACKNESS over a rectangle, clipped to the window; one without width or height fills nothing.
// On the surface a part already filled black and not drawn over since is neither filled nor sent
// again.
int pat_blt(ww::DeviceContext context, int x, int y, int width, int height, std::uint32_t rop) {
    if (context == nullptr || !live(context->window) || rop != ww::blackness) return 0;
    ww::WindowTag& window = *context->window;
    ww::Presenter& p = window.presenter;
    SDL_Surface* surface = p.renderer != nullptr ? nullptr : SDL_GetWindowSurface(window.sdl);
    int target_width = 0;
    int target_height = 0;
    if (p.renderer != nullptr) {
        if (SDL_GetRendererOutputSize(p.renderer, &target_width, &target_height) != 0) return 0;
    } else if (surface != nullptr) {
        target_width = surface->w;
        target_height = surface->h;
    } else {
        return 0;
    }
    if (width <= 0 || height <= 0) return 1;
    const std::int64_t left = std::max(0, x);
    const std::int64_t top = std::max(0, y);
    const std::int64_t right = std::min<std::int64_t>(target_width, std::int64_t{x} + width);
    const std::int64_t bottom = std::min<std::int64_t>(target_height, std::int64_t{y} + height);
    const SDL_Rect area{static_cast<int>(left), static_cast<int>(top),
                        static_cast<int>(std::max<std::int64_t>(0, right - left)),
                        static_cast<int>(std::max<std::int64_t>(0, bottom - top))};
    if (p.renderer != nullptr) {
        // The back buffer holds nothing until the first drawing of a paint clears it.
        SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
        if (!p.drawn) SDL_RenderClear(p.renderer);
        p.drawn = true;
        return SDL_RectEmpty(&area) || SDL_RenderFillRect(p.renderer, &area) == 0 ? 1 : 0;
    }
    if (SDL_RectEmpty(&area)) return 1;
    follow_surface(p, surface);
    const auto holds = [&area](const SDL_Rect& black) { return contains(black, area); };
    if (std::any_of(p.black.begin(), p.black.end(), holds)) return 1;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return 0;
    const bool filled = SDL_FillRect(surface, &area, SDL_MapRGB(surface->format, 0, 0, 0)) == 0;
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!filled) return 0;
    drawn_over(p, area);
    mark_dirty(p, area);
    // A window's borders are a few rectangles; a longer list would only cost the lookups.
    if (p.black.size() == 8) p.black.erase(p.black.begin());
    p.black.push_back(area);
    return 1;
}

}  // namespace vesk::portable::win32_window::sdl

namespace vesk::portable::win32_window::substitute {

using namespace sdl;

bool present_with(Window window, const char* render_driver) {
    if (!live(window) || render_driver == nullptr) return false;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, render_driver) == 0) {
            return present_through(window, SDL_CreateRenderer(window->sdl, i, 0));
        }
    }
    return false;
}

Area last_sent(Window window) {
    if (!live(window)) return {};
    const SDL_Rect& sent = window->presenter.sent;
    return {sent.x, sent.y, sent.w, sent.h};
}

Surface surface(Window window) {
    Surface out;
    if (!live(window)) return out;
    SDL_Surface* s = SDL_GetWindowSurface(window->sdl);
    if (s == nullptr) return out;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return out;
    out.width = s->w;
    out.height = s->h;
    out.pixels.resize(static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h));
    const bool xrgb = s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888;
    for (int y = 0; xrgb && y < s->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s->w) + static_cast<std::size_t>(x)] =
                row[x] & 0xFFFFFF;
        }
    }
    for (int y = 0; !xrgb && y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            Uint32 raw = 0;
            std::memcpy(&raw,
                        static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch +
                            static_cast<std::ptrdiff_t>(x) * s->format->BytesPerPixel,
                        std::min<std::size_t>(4, s->format->BytesPerPixel));
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(raw, s->format, &r, &g, &b);
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s->w) + static_cast<std::size_t>(x)] =
                (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return out;
}

}  // namespace vesk::portable::win32_window::substitute
