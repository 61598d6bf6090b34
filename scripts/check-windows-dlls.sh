#!/usr/bin/env bash
# Checks a Windows program folder as Windows would load it: every DLL that an
# .exe or .dll in it (plugins in subfolders included) imports is either one
# of the system's own or lies in the folder itself, beside the programs.
#   scripts/check-windows-dlls.sh FOLDER
set -euo pipefail
folder=$1
# The DLLs every 64-bit Windows 10 and later has in its system folder.
system_dlls=" advapi32 authz bcrypt cfgmgr32 comctl32 comdlg32 crypt32 d3d11 d3d9 dwmapi dwrite dxgi gdi32 imm32
  kernel32 mpr msvcrt netapi32 ntdll ole32 oleaut32 secur32 setupapi shcore shell32 shlwapi user32 userenv uxtheme version
  winmm winusb ws2_32 wtsapi32 "
system_dlls=" $(tr -s '[:space:]' ' ' <<<"$system_dlls") "  # one space between names, the line ends too
status=0
while IFS= read -r -d '' binary; do
  while read -r dll; do
    name=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    [[ $system_dlls == *" ${name%.dll} "* || $name == api-ms-win-* ]] && continue
    find "$folder" -maxdepth 1 -iname "$dll" | grep -q . && continue
    echo "${binary#"$folder"/} needs $dll, which is neither the system's nor beside it" >&2
    status=1
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
[ "$status" = 0 ] && echo "$folder: every DLL needed is the system's or beside the programs"
exit "$status"
