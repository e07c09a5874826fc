#!/usr/bin/env python3
"""Writes the licence texts Setup installs, taken from this machine's packages.

usage: make_licence_texts.py OUTPUT_FOLDER VST3_SDK_FOLDER PROTOCOL_MIT_TXT

  EXPAT_2_1_1_MIT.txt   expat's MIT licence from its Debian copyright file
  MINIZ_MIT.txt         miniz's copyright lines with the same MIT licence wording
  OBS_GPL2.txt          /usr/share/common-licenses/GPL-2
  PROTOCOL_MIT.txt      our own file, copied
  SIMDE_LICENSE.txt     SIMDe's MIT licence from its Debian copyright file
  VST3_SDK_MIT.txt      the licence files of the SDK copy we compile, then the GPL-3 text
                        (we take the SDK's interfaces under its GPL-3 option)
  VSTGUI_BSD3.txt       Steinberg's BSD 3-clause licence, as in the SDK's base/LICENSE.txt
"""
import os
import sys

COMMON = "/usr/share/common-licenses"
EXPAT_COPYRIGHT = "/usr/share/doc/libexpat1/copyright"
SIMDE_COPYRIGHT = "/usr/share/doc/libsimde-dev/copyright"


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def debian_licence(copyright_path, name):
    """The stand-alone 'License: NAME' paragraph of a Debian copyright file, unwrapped."""
    lines = read(copyright_path).splitlines()
    for i, line in enumerate(lines):
        if line.strip() == "License: " + name and i + 1 < len(lines) and lines[i + 1].startswith(" "):
            body = []
            for text in lines[i + 1:]:
                if not text.startswith(" "):
                    break
                text = text[1:]
                body.append("" if text == "." else text)
            return "\n".join(body).rstrip() + "\n"
    raise SystemExit("no 'License: %s' paragraph in %s" % (name, copyright_path))


def debian_copyright_lines(copyright_path):
    """The Copyright lines of the 'Files: *' paragraph."""
    lines = read(copyright_path).splitlines()
    out = []
    in_files = False
    in_copyright = False
    for line in lines:
        if line.startswith("Files:"):
            in_files = line.strip() == "Files: *"
            in_copyright = False
            continue
        if not in_files:
            continue
        if line.startswith("Copyright:"):
            in_copyright = True
            rest = line[len("Copyright:"):].strip()
            if rest:
                out.append(rest)
            continue
        if in_copyright and line.startswith(" "):
            out.append(line.strip())
            continue
        in_copyright = False
    return [text if text.startswith("Copyright") else "Copyright (c) " + text for text in out]


def strip_comment_frame(text):
    """The SDK's licence files are framed as C++ comments; keep their words."""
    out = []
    for line in text.splitlines():
        if line.startswith("//---"):
            continue
        if line.startswith("// "):
            line = line[3:]
        elif line.startswith("//"):
            line = line[2:]
        out.append(line.rstrip())
    return "\n".join(out).strip() + "\n"


def write(folder, name, text):
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    folder, sdk, protocol = sys.argv[1:4]
    os.makedirs(folder, exist_ok=True)

    mit = debian_licence(EXPAT_COPYRIGHT, "MIT")
    expat_holders = debian_copyright_lines(EXPAT_COPYRIGHT)
    write(folder, "EXPAT_2_1_1_MIT.txt",
          "Expat XML parser\n\n" + "\n".join(expat_holders) + "\n\n" + mit)

    write(folder, "MINIZ_MIT.txt",
          "miniz\n\n"
          "Copyright 2013-2014 RAD Game Tools and Valve Software\n"
          "Copyright 2010-2014 Rich Geldreich and Tenacious Software LLC\n\n"
          "All rights reserved.\n\n" + mit)

    write(folder, "OBS_GPL2.txt", read(os.path.join(COMMON, "GPL-2")))
    write(folder, "PROTOCOL_MIT.txt", read(protocol))

    simde_holders = debian_copyright_lines(SIMDE_COPYRIGHT)
    write(folder, "SIMDE_LICENSE.txt",
          "SIMDe (SIMD Everywhere)\n\n" + "\n".join(simde_holders) + "\n\n" +
          debian_licence(SIMDE_COPYRIGHT, "MIT"))

    parts = ["VST 3 SDK\n\nThe plug-in compiles parts of the VST 3 SDK (pluginterfaces, base, "
             "public.sdk). Their licence files follow, then the GNU General Public License "
             "version 3, under whose terms this product uses the SDK.\n"]
    for sub in ("LICENSE.txt", "pluginterfaces/LICENSE.txt", "base/LICENSE.txt", "public.sdk/LICENSE.txt"):
        parts.append("\n==== " + sub + " ====\n\n" + strip_comment_frame(read(os.path.join(sdk, sub))))
    parts.append("\n==== GNU General Public License, version 3 ====\n\n" + read(os.path.join(COMMON, "GPL-3")))
    write(folder, "VST3_SDK_MIT.txt", "".join(parts))

    write(folder, "VSTGUI_BSD3.txt",
          "VSTGUI\n\n" + strip_comment_frame(read(os.path.join(sdk, "base/LICENSE.txt"))))


if __name__ == "__main__":
    main()
