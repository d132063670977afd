/*
 * Plays a `Script` onto two 640 x 400 byte pages, one colour index per byte. `apply` carries out a
 * single event: it selects pages, unpacks PI backgrounds, keeps a background snapshot, fills and
 * clears the CDG slots, restores rectangles and draws sheets, and it queues music events for the
 * owner. `advance` (one frame per call, no clock) and `advance_elapsed` (a time budget on the
 * clock) both step `played` through the list and hold `state` while an event waits. Only one of
 * them works on a given scene, depending on whether a clock was passed.
 */
#include "maine/staff_roll_scene.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "pc98/plane_lanes.hpp"

namespace vesk::portable::staff {

namespace {

constexpr std::int64_t kPage = static_cast<std::int64_t>(page_bytes);
constexpr std::int64_t kWidth = 640;

// An empty page becomes a zeroed page, so a caller may pass no picture. Any other size than
// 256,000 bytes throws.
Bytes complete_page(Bytes page) {
    if (page.empty()) page.assign(page_bytes, 0);
    if (page.size() != page_bytes) throw std::invalid_argument("Staff Roll needs two complete graphics pages");
    return page;
}

// The lookup captures the assets by reference and parses a whole sheet only to read its size. A
// name missing from `sheets` fails in `at`, which is the error `Script` passes on.
DimensionLookup sheet_sizes(const Assets& assets) {
    return [&assets](const std::string& name) {
        const CdgSheet sheet(assets.sheets.at(name));
        return Dimensions{sheet.width, sheet.height};
    };
}

// The columns j of a run of `count` pixels from linear position `base` that fall inside the page.
bool clip(std::int64_t base, std::int64_t count, std::int64_t& first, std::int64_t& last) {
    // For example, base -5 and count 16 give columns 5..15, and base 255,990 and count 16 give
    // columns 0..9. Nothing is left when the run lies wholly outside the page.
    first = std::max<std::int64_t>(0, -base);
    last = std::min<std::int64_t>(count, kPage - base);
    return first < last;
}

// Eight whole pixels of one sheet byte: a whole draw clears where the alpha bit is set and ORs in
// the four colour planes; a plane draw sets colour 15 where its bit is set.
void draw_unit(std::uint8_t* pixels, std::uint8_t alpha, const std::uint8_t (&colour)[4], bool whole) {
    // The shifts by 1, 2 and 3 put colour planes 1 to 3 into bits 1 to 3 of each pixel byte, the
    // same layout the per-pixel loop in `draw` builds.
    const auto& spread = plane_lanes::table;
    std::uint64_t unit = plane_lanes::load(pixels);
    if (whole) {
        unit &= ~(spread[alpha] * 0xFF);
        unit |= spread[colour[0]] | spread[colour[1]] << 1 | spread[colour[2]] << 2 | spread[colour[3]] << 3;
    } else {
        const std::uint64_t mask = spread[colour[0]] * 0xFF;
        unit = (unit & ~mask) | (mask & 0x0F0F0F0F0F0F0F0Full);
    }
    plane_lanes::store(pixels, unit);
}

}  // namespace

Scene::Scene(const Assets& staff_assets, std::array<Bytes, 2> page_pair, std::uint32_t shown,
             vsync::RasterClock* raster_clock)
    : clock(raster_clock), assets(&staff_assets), script(sheet_sizes(staff_assets), 0),
      pages{complete_page(std::move(page_pair[0])), complete_page(std::move(page_pair[1]))}, shown_page(shown & 1) {}

std::int32_t Scene::live_slots() const {
    return static_cast<std::int32_t>(std::count_if(slots.begin(), slots.end(), [](const Slot& s) { return s.sheet != nullptr; }));
}

// Only changes scene state. The waits of fade, vsync and measure events are set up by the two
// advance methods after this call returns.
void Scene::apply(const Event& event) {
    switch (event.kind) {
        case Kind::tone:
            tone = event.a;
            break;
        case Kind::access:
            // `& 1` keeps the page index at 0 or 1 for any event value.
            access_page = static_cast<std::uint32_t>(event.a) & 1;
            break;
        case Kind::show:
            shown_page = static_cast<std::uint32_t>(event.a) & 1;
            break;
        case Kind::pi_load:
            picture = &assets->pictures.at(event.text);
            break;
        case Kind::pi_palette:
            if (picture == nullptr) throw std::logic_error("Staff Roll PI palette slot is empty");
            palette = picture->palette;
            break;
        case Kind::pi_put: {
            // The picture must hold exactly 128,000 bytes, two pixels to a byte. For example, byte
            // 0x3A becomes pixel 3 followed by pixel 10.
            if (picture == nullptr || picture->width != 640 || picture->height != 400 ||
                picture->pixels.size() != page_bytes / 2) {
                throw std::invalid_argument("Staff Roll background must be a complete 640x400 PI");
            }
            Bytes& page = pages[access_page];
            for (std::size_t i = 0; i < page_bytes / 2; ++i) {
                page[2 * i] = static_cast<std::uint8_t>(picture->pixels[i] >> 4);
                page[2 * i + 1] = static_cast<std::uint8_t>(picture->pixels[i] & 0x0F);
            }
            break;
        }
        case Kind::pi_free:
            picture = nullptr;
            break;
        case Kind::copy_page:
            // The destination becomes the access page and receives a copy of the other page.
            access_page = static_cast<std::uint32_t>(event.a) & 1;
            pages[access_page] = pages[access_page ^ 1];
            break;
        case Kind::snap:
            // `bg_rect` restores from this copy, so a snap must come before any restore.
            snapshot = pages[access_page];
            break;
        case Kind::bg_free:
            // Frees the memory as well. Any later `bg_rect` throws until the next snap.
            snapshot.clear();
            snapshot.shrink_to_fit();
            break;
        case Kind::bgm_control:
        case Kind::bgm_load:
        case Kind::measure:
            // Only recorded, because the owner's sink turns these into driver commands. Measure
            // events also pace the advance methods.
            music_events.push_back(event);
            break;
        case Kind::cdg_load: {
            // A slot outside 0..5 throws from `at`. Resetting `parsed` makes the next draw parse
            // the newly named sheet.
            Slot& slot = slots.at(static_cast<std::size_t>(event.a));
            slot.sheet = &assets->sheets.at(event.text);
            slot.parsed.reset();
            break;
        }
        case Kind::cdg_free:
            // Clears both the sheet pointer and the parsed copy.
            slots.at(static_cast<std::size_t>(event.a)) = Slot{};
            break;
        case Kind::cdg_free_all:
            slots.fill(Slot{});
            break;
        case Kind::bg_rect:
            bg_rect(event);
            break;
        case Kind::cdg_put:
            draw(event, true);
            break;
        case Kind::plane:
            draw(event, false);
            break;
        default:
            break;  // fade, grcg_on, grcg_off and vsync only pace the scene
    }
}

// Rows y to y + h (h + 1 of them) from x rounded down to 16, over whole 16-pixel units covering
// x .. x + w.
void Scene::bg_rect(const Event& event) {
    // Example: x 37 and width 20 give low 5 and units (5 + 20) / 16 + 1 = 2, so 32 pixels from
    // column 32 are copied, covering 37..57.
    if (snapshot.size() != page_bytes) throw std::logic_error("Staff Roll background snapshot is empty");
    // A negative height restores nothing, and height 0 restores one row.
    if (event.d < 0) return;
    const std::int64_t x = event.a;
    const std::int64_t low = x & 15;
    const std::int64_t units = (low + event.c) / 16 + (low != 0 ? 1 : 0);
    const std::int64_t count = 16 * units;
    if (count <= 0) return;
    const std::int64_t start = static_cast<std::int64_t>(event.b) * kWidth + (x - low);
    // Rows wholly before the page need no visit.
    std::int64_t row = 0;
    // Example: start -2000 and count 32 give (2000 - 32) / 640 + 1 = 4. Row 3 would end at
    // position -48, wholly before the page.
    if (start + count <= 0) row = (-(start + count)) / kWidth + 1;
    Bytes& page = pages[access_page];
    for (; row <= event.d; ++row) {
        const std::int64_t base = start + row * kWidth;
        // Rows only move forward, so once one starts past the page every later row does too.
        if (base >= kPage) break;
        std::int64_t first = 0;
        std::int64_t last = 0;
        if (!clip(base, count, first, last)) continue;
        // The page and the snapshot share the same linear layout, so the same positions are
        // copied.
        std::memcpy(page.data() + base + first, snapshot.data() + base + first, static_cast<std::size_t>(last - first));
    }
}

void Scene::draw(const Event& event, bool whole) {
    Slot& slot = slots.at(static_cast<std::size_t>(event.c));
    if (slot.sheet == nullptr) throw std::logic_error("Staff Roll draw slot is empty");
    // Parsing happens here the first time a slot is drawn, so a broken sheet throws at this draw
    // event.
    if (!slot.parsed) slot.parsed.emplace(*slot.sheet);
    const CdgSheet& sheet = *slot.parsed;
    std::int64_t x = event.a;
    std::uint32_t first_plane = 0;
    if (whole) {
        if (sheet.layout != CdgSheet::kAlphaColor) {
            throw std::invalid_argument("Staff Roll opaque draw needs an alpha/color slot");
        }
        // A whole draw snaps x down to a multiple of 8, so 13 becomes 8.
        x &= ~std::int64_t{7};
    } else {
        if (sheet.layout == CdgSheet::kMask) throw std::invalid_argument("Staff Roll plane draw needs color planes");
        // An alpha/colour sheet stores its alpha plane first, so colour plane d is sheet plane d +
        // 1. The check keeps that plane below the sheet's plane count.
        const std::uint32_t skip = sheet.layout == CdgSheet::kAlphaColor ? 1 : 0;
        if (event.d < 0 || static_cast<std::uint32_t>(event.d) + skip >= sheet.planes) {
            throw std::invalid_argument("CD2 pixel outside image");
        }
        first_plane = static_cast<std::uint32_t>(event.d) + skip;
    }
    const Bytes& file = sheet.source();
    Bytes& page = pages[access_page];
    const std::int64_t width = sheet.width;
    for (std::uint32_t i = 0; i < sheet.height; ++i) {
        const std::int64_t base = (static_cast<std::int64_t>(event.b) + i) * kWidth + x;
        std::int64_t first = 0;
        std::int64_t last = 0;
        if (!clip(base, width, first, last)) continue;
        // Plane p of this row begins at row + p * plane_bytes (rows are stored bottom-up).
        const std::uint8_t* row = file.data() + sheet.byte_offset(0, first_plane, 0, i);
        std::uint8_t* const out = page.data();
        // Splits the clipped columns at sheet-byte edges. For example, first 3 and last 20 give
        // the pieces 3..7, 8..15 and 16..19. Only a full 8-pixel piece goes through `draw_unit`,
        // and the rest go pixel by pixel.
        for (std::int64_t j = first; j < last;) {
            const std::size_t byte = static_cast<std::size_t>(j / 8);
            const std::int64_t end = std::min<std::int64_t>(last, static_cast<std::int64_t>(byte + 1) * 8);
            std::uint8_t colour[4] = {row[byte], 0, 0, 0};
            std::uint8_t alpha = 0;
            if (whole) {
                alpha = row[byte];
                for (std::size_t p = 0; p < 4; ++p) colour[p] = row[(p + 1) * sheet.plane_bytes + byte];
            }
            // An all-zero byte neither clears nor sets any pixel, so it is skipped.
            if ((alpha | colour[0] | colour[1] | colour[2] | colour[3]) != 0) {
                if (end - j == 8) {
                    draw_unit(out + base + j, alpha, colour, whole);
                } else {
                    for (std::int64_t k = j; k < end; ++k) {
                        // Column k % 8 == 0 is bit 7, the leftmost pixel.
                        const unsigned shift = 7 - static_cast<unsigned>(k % 8);
                        std::uint8_t& pixel = out[base + k];
                        if (whole) {
                            if ((alpha >> shift) & 1) pixel = 0;
                            for (unsigned p = 0; p < 4; ++p)
                                pixel = static_cast<std::uint8_t>(pixel | (((colour[p] >> shift) & 1) << p));
                        } else if ((colour[0] >> shift) & 1) {
                            pixel = 15;
                        }
                    }
                }
            }
            j = end;
        }
    }
}

void Scene::read_measure() {
    // Without a source the previous measure and presence values stay as they were.
    if (!measure_source) return;
    const std::uint32_t value = measure_source();
    current_measure = static_cast<std::uint16_t>(value & 0xFFFF);
    measure_present = (value & 0x10000) != 0 ? 1 : 0;
}

// Events are applied in a row until one of them sets a wait or the list ends. The sink sees each
// event after its wait has been set up.
void Scene::play_frame(const EventSink& sink) {
    while (state == state_playing) {
        if (played >= script.events.size()) {
            state = state_done;
            return;
        }
        const Event& event = script.events[static_cast<std::size_t>(played)];
        played += 1;
        apply(event);
        switch (event.kind) {
            case Kind::fade: {
                const maine::FadeCourse course = maine::fade_course(false, event.a != 0);
                tone = course.start;
                fade_target = course.target;
                fade_step = course.step;
                fade_reload = event.b;
                // The first step comes one frame later than the rest. With b = 2, the first step
                // is on the third frame and later steps come every second frame. With b = 0, the
                // tone steps every frame.
                fade_delay = event.b + 1;
                state = state_waiting;
                break;
            }
            case Kind::vsync:
                // Because `advance` decrements before it tests, a = 2 resumes on the second frame.
                // A count of 0 resumes on the next frame.
                fade_delay = event.a;
                state = state_waiting;
                break;
            case Kind::measure:
                read_measure();
                if (measure_mode) {
                    // In measure mode the scene waits unless a song is playing and has already
                    // reached the measure. Otherwise it waits b frames, or not at all when b is 0.
                    if (measure_present == 0 || current_measure < static_cast<std::uint16_t>(event.a)) {
                        target_measure = static_cast<std::uint16_t>(event.a);
                        state = state_measure;
                    }
                } else if (event.b != 0) {
                    fade_delay = event.b;
                    state = state_waiting;
                }
                break;
            default:
                break;
        }
        if (sink) sink(event);
    }
}

void Scene::advance(const EventSink& sink) {
    if (clock != nullptr) throw std::logic_error("timed Staff Roll requires elapsed admission");
    if (state == state_done) return;
    // Counts every call until the scene is done, waiting frames included.
    frames += 1;
    if (state == state_measure) {
        read_measure();
        if (measure_present == 0 || current_measure < target_measure) return;
        // Once the measure is reached, events are played in this same frame.
        state = state_playing;
    }
    if (state == state_waiting) {
        if (fade_delay > 0) {
            fade_delay -= 1;
            if (fade_delay != 0) return;
        }
        if (fade_step != 0) {
            tone += fade_step;
            // Passing the target clamps the tone to it. For example, 98 plus a step of 7 gives
            // 105, which is set back to 100.
            const bool reached = fade_step > 0 ? tone >= fade_target : tone <= fade_target;
            if (!reached) {
                fade_delay = fade_reload;
                return;
            }
            tone = fade_target;
            fade_step = 0;
        }
        state = state_playing;
    }
    play_frame(sink);
}

std::uint64_t Scene::advance_elapsed(std::uint64_t ns, const EventSink& sink, const ToneReport& on_tone,
                                     const vsync::SpentCallback& spent, const MeasureWait& measure_wait) {
    if (clock == nullptr) throw std::logic_error("elapsed Staff Roll requires clock");
    // Copies each tone the animation produces into the scene before reporting it to the owner.
    const maine::ToneCallback store_tone = [this, &on_tone](int value) {
        tone = value;
        if (on_tone) on_tone(value);
    };
    const maine::InputSource no_keys = []() -> unsigned short { return 0; };
    vsync::Budget budget(*clock, ns, spent);
    while (state != state_done) {
        if (state == state_playing) {
            if (played >= script.events.size()) {
                state = state_done;
                break;
            }
            const Event& event = script.events[static_cast<std::size_t>(played)];
            played += 1;
            apply(event);
            if (sink) sink(event);
            switch (event.kind) {
                case Kind::fade:
                    tone = maine::fade_course(false, event.a != 0).start;
                    // A fade becomes a single-request `Animation` built from a and b, starting at
                    // the course's start tone.
                    animation.emplace(
                        std::vector<maine::Request>{maine::Request{maine::RequestKind::fade, {0, event.a, event.b}, {}}},
                        clock);
                    state = state_waiting;
                    break;
                case Kind::vsync:
                    // Always two VSYNCs, whatever the count: the counter is zeroed when one ends.
                    frame_wait = true;
                    state = state_waiting;
                    break;
                case Kind::measure:
                    target_measure = static_cast<std::uint16_t>(event.a);
                    state = state_measure;
                    if (!measure_mode) {
                        // The VSYNC counter is zeroed before the fallback wait is armed, so the
                        // wait counts frames from this event.
                        clock->vsync_count = 0;
                        counted_wait.arm(*clock, static_cast<std::uint16_t>(event.b));
                        state = state_waiting;
                    }
                    break;
                default:
                    break;
            }
            continue;
        }
        if (animation) {
            const std::uint32_t before = animation->frames;
            // Lends the animation what is left of the budget. The frames it reports are added to
            // the scene's count.
            budget.lend([&](std::uint64_t left) {
                return animation->advance_elapsed(left, no_keys, nullptr, store_tone, spent);
            });
            frames += animation->frames - before;
            // An unfinished animation means the budget ran out, so the call returns with nothing
            // left.
            if (!animation->finished()) return 0;
            animation.reset();
            state = state_playing;
            continue;
        }
        if (frame_wait && clock->vsync_count >= 2) {
            // Zeroing the counter makes the next vsync event wait two frames again.
            clock->vsync_count = 0;
            frames += 2;
            frame_wait = false;
            state = state_playing;
            continue;
        }
        if (counted_wait.armed && counted_wait.met()) {
            frames += counted_wait.target;
            counted_wait.armed = false;
            state = state_playing;
            continue;
        }
        if (state == state_measure) {
            read_measure();
            if (measure_present != 0 && current_measure >= target_measure) {
                state = state_playing;
                continue;
            }
        }
        // Returns 0 once the time is used up, and the next call resumes in the same state.
        if (budget.spent()) return 0;
        if (state == state_measure) {
            // A measure wait spends the owner's polling interval, or all remaining time without
            // one. A spend that cannot move time on throws the given message.
            budget.spend(measure_wait ? measure_wait() : budget.left(), "Staff Roll measure service made no progress");
        } else if (clock->irq_owned != 0) {
            // While `irq_owned` is set, only the time until the frame wait or counted wait is due
            // is spent. Otherwise the whole remainder is spent.
            budget.spend(frame_wait ? clock->until_count(2) : counted_wait.until(), "elapsed Staff Roll wait made no progress");
        } else {
            budget.spend(budget.left());
        }
    }
    // The time left over once the script has ended.
    return budget.left();
}

}  // namespace vesk::portable::staff
