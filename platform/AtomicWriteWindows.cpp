/*
 * Writes the new content to a hidden temporary file beside the target, flushes it, and moves it
 * over the target with retries. Error codes are picked up right after the failing call, because
 * later system calls may overwrite them, and become text only at the end. A failed write or move
 * deletes the temporary.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/AtomicWrite.h"
#include "platform/FileAccess.h"
#include "platform/WideText.h"

namespace qx {
namespace {

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // When the system has no text for the code, `text` stays null and `length` 0, and the number is
  // reported instead.
  std::wstring message(text ? text : L"", length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : Narrow(message);
}

// A new file of our own next to `target`: ".NAME.XXXXXX", hidden while it lives.
HANDLE CreateTemporary(const std::filesystem::path& target, std::wstring& name) {
  const auto directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(L".");
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // `attempt` changes the name even when the tick count has not moved on.
    const unsigned long long unique = GetTickCount64() * 1000003ULL + GetCurrentProcessId() * 101ULL + attempt;
    name = (directory / (L"." + target.filename().wstring() + L"." + std::to_wstring(unique % 1000000))).wstring();
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    // CREATE_NEW never opens an existing file. Only a name already taken is worth another try;
    // other errors go straight to the caller.
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a 32-bit count, so at most 1 GiB goes out per call; 3 GiB need at least
    // three.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr)) return false;
    done += wrote;
  }
  return true;
}

// Virus scanners and search indexers open a file that was just written for a
// moment: while one holds the target the replace is tried again, for about a second.
bool MoveIntoPlace(const std::wstring& temporary, const std::filesystem::path& target, DWORD& code) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    code = GetLastError();
    const bool held = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    // Attempts 0 to 20 make 21 tries with 20 pauses of 50 ms between them. Other errors end it at
    // once.
    if (!held || attempt >= 20) return false;
    Sleep(50);
  }
}

}  // namespace

bool ReplaceFileWhole(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::filesystem::path target = NativePath(path);
  std::wstring temporary;
  const HANDLE file = CreateTemporary(target, temporary);
  if (file == INVALID_HANDLE_VALUE) {
    error = SystemMessage(GetLastError());
    return false;
  }
  const bool written = WriteAll(file, bytes) && FlushFileBuffers(file);
  DWORD code = written ? ERROR_SUCCESS : GetLastError();
  // The handle shares nothing, so it must be closed before the file can be moved or deleted.
  CloseHandle(file);
  if (written) {
    // The attributes move along with the file; without this the target would end up hidden.
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (MoveIntoPlace(temporary, target, code)) return true;
  }
  error = SystemMessage(code);
  DeleteFileW(temporary.c_str());
  return false;
}

}  // namespace qx
