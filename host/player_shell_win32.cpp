// The player's shell on Windows: MessageBoxW and the common Open dialog (comdlg32), both without
// an owner window, since the game's window is not open (or is already gone) when they show.

#include <windows.h>
#include <commdlg.h>

#include <string>

#include "host/arguments.hpp"
#include "host/player_shell.hpp"

namespace vesk::portable::player_shell {

namespace {

std::wstring wide(const std::string& text) {
    const std::u16string units = arguments::from_wtf8(text);
    return std::wstring(units.begin(), units.end());
}

void show_message(const std::string& text, bool failure) {
    std::string shown = text;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    const UINT icon = failure ? MB_ICONERROR : MB_ICONINFORMATION;
    ::MessageBoxW(nullptr, wide(shown).c_str(), wide(message_caption).c_str(), MB_OK | icon | MB_SETFOREGROUND);
}

std::string open_image() {
    // The longest path Windows takes, with its NUL.
    std::wstring name(32768, L'\0');
    static const wchar_t filter[] = L"Game images (*.hdi)\0*.hdi\0All files (*.*)\0*.*\0";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = nullptr;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrTitle = L"Open a game image";
    // The working directory is where the font is looked for last: the dialog must not move it.
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&dialog)) return {};
    name.resize(std::char_traits<wchar_t>::length(name.c_str()));
    return arguments::text_from(std::filesystem::path(name));
}

}  // namespace

Api system_api() { return Api{show_message, open_image}; }

}  // namespace vesk::portable::player_shell
