#!/usr/bin/env python3
"""Builds a table of projects and compares what each build prints and packs with the record in
frozen_packages.txt: the outcome, every member of the package and of its app.tgz (type, mode, time, size,
link target, a digest of the contents) and a digest of the package's tar stream. SOURCE_DATE_EPOCH and the umask are
fixed, so a record holds for any machine.

  frozen_packages.py OSTREL            compare (exit 1 on a difference, with a diff)
  frozen_packages.py OSTREL --record   write the record anew from this binary

The record was first written by the build that copied the whole project into its staging directory, and
every later build must give the same, except for the cases listed in MENDED, whose records were changed
on purpose (the reason stands beside each)."""
import difflib
import gzip
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

import sample_project

HERE = os.path.dirname(os.path.abspath(__file__))
RECORD = os.path.join(HERE, "frozen_packages.txt")
EPOCH = "1700000000"

# Cases whose record differs from what the whole-copy build gave, and why.
MENDED = {
    "standard under umask 077": "directories keep the project's permission bits whatever the umask; app.tgz is "
                                "stored 0644 whatever the umask",
    "modes": "directories keep the project's permission bits (shared/ is 0775, which umask 022 made 0755)",
    "modes under umask 077": "directories keep the project's permission bits whatever the umask; app.tgz is "
                             "stored 0644 whatever the umask",
    "UI directory outside the project": "a UI directory must lie inside app/; the builder's own files were packed",
    "shipped app.tgz directory": "a shipped app.tgz is replaced and never read; a directory of that name made the "
                                 "build fail unpacking it",
    "manifest a link": "the manifest is packed as the file the link leads to, with the digest recorded in it; the "
                       "link was packed as a link, and the digest written through it into a file the package lacks",
    "links backwards": "the top-level link wizard -> app/wizard is packed as written; the whole-copy build had "
                       "removed app/'s entries from its copy before packing the top level, so the link dangled "
                       "there and was dropped",
}

MANIFEST = sample_project.MANIFEST
UI_CONFIG = sample_project.UI_CONFIG
OUTSIDE_CONFIG = '{".url": {"x.Panel": {"title": "Panel"}}}'
PROJECT = sample_project.PROJECT


def write(root, tree):
    for name, content in tree.items():
        path = os.path.join(root, name)
        if name.endswith("/"):
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(content)


def link(root, name, target):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    os.symlink(target, path)


def move(root, old, new):
    os.makedirs(os.path.dirname(os.path.join(root, new)), exist_ok=True)
    os.rename(os.path.join(root, old), os.path.join(root, new))


def chmod(root, name, mode):
    os.chmod(os.path.join(root, name), mode)


def deep_tree(p):
    # Names past 100 bytes, with and without a place to split them for the ustar prefix.
    deep = "/".join("level%02d" % i for i in range(20))
    write(p, {"app/deep/" + deep + "/leaf": "leaf", "app/wide/" + "w" * 120: "long name"})


def modes(p):
    write(p, {"app/bin/run": "#!/bin/sh\n", "app/secret/key": "k", "app/shared/readme": "r",
              "app/locked/inner": "i", "cmd/extra/tool": "t"})
    chmod(p, "app/bin/run", 0o755)
    chmod(p, "app/secret/key", 0o600)
    chmod(p, "app/secret", 0o700)
    chmod(p, "app/shared", 0o775)
    chmod(p, "app/locked", 0o555)
    chmod(p, "cmd/extra", 0o750)
    chmod(p, "cmd/main", 0o755)


def bin_project(p):
    shutil.rmtree(os.path.join(p, "app"))
    write(p, {"bin/demo": "binary", "bin/lib/libdemo.so": "library", "ui/config": UI_CONFIG})
    chmod(p, "bin/demo", 0o755)


def ui_dirs(p):
    write(p, {"manifest": MANIFEST.format(uidir="demo:ui admin:web"),
              "app/web/config": '{".url": {"admin.Panel": {"title": "Panel"}}}',
              "app/web/index.html": "<html/>"})


def nested_ui_dir(p):
    write(p, {"manifest": MANIFEST.format(uidir="demo:front/ui"),
              "app/front/ui/config": UI_CONFIG, "app/front/ui/page.html": "<p/>", "app/front/other": "o"})


def ui_dir_in_member(p):
    # Without app/, UI directories are named from the top, where a member's directory may hold one.
    bin_project(p)
    write(p, {"manifest": MANIFEST.format(uidir="demo:cmd/ui"), "cmd/ui/config": UI_CONFIG})


def ui_dir_link(p):
    move(p, "app/ui", "webui")
    link(p, "app/ui", "../webui")


def ui_config_link(p):
    move(p, "app/ui/config", "shared/ui.json")
    link(p, "app/ui/config", "../../shared/ui.json")


def app_link(p):
    move(p, "app", "src/app")
    link(p, "app", "src/app")


def app_file(p):
    shutil.rmtree(os.path.join(p, "app"))
    write(p, {"app": "not a directory"})


def manifest_link(p):
    move(p, "manifest", "meta/manifest.ini")
    link(p, "manifest", "meta/manifest.ini")


def manifest_dir(p):
    os.remove(os.path.join(p, "manifest"))
    write(p, {"manifest/": None})


def top_links(p):
    move(p, "ICON.PNG", "art/icon.png")
    link(p, "ICON.PNG", "art/icon.png")
    move(p, "cmd/main", "scripts/main.sh")
    link(p, "cmd/main", "../scripts/main.sh")
    write(p, {"docs/LICENSE.txt": "licence text", "lang/en": "hello"})
    link(p, "LICENSE", "docs/LICENSE.txt")
    link(p, "i18n", "lang")


def links_backwards(p):
    # Links whose targets the walk has passed before it meets them.
    write(p, {"app/wizard/install": '[]', "Assets/icon256.png": "icon256"})
    os.remove(os.path.join(p, "ICON_256.PNG"))
    link(p, "ICON_256.PNG", "Assets/icon256.png")
    shutil.rmtree(os.path.join(p, "wizard"))
    link(p, "wizard", "app/wizard")


def app_links(p):
    write(p, {"app/bin/run": "#!/bin/sh\n"})
    link(p, "app/start", "bin/run")
    link(p, "app/abs", "/usr/share/doc")
    link(p, "app/dangling", "nowhere")


# name: (change to the standard project, working directory relative to the scratch dir, umask)
CASES = {
    "standard": (None, "work", 0o022),
    "standard under umask 077": (None, "work", 0o077),
    "other top-level entries": (lambda p: write(p, {".git/HEAD": "ref", "README": "r", "demo.ozb": "old",
                                                    "notes/a": "a"}), "work", 0o022),
    "shipped app.tgz": (lambda p: write(p, {"app.tgz": "not an archive"}), "work", 0o022),
    "shipped app.tgz directory": (lambda p: write(p, {"app.tgz/inner": "x"}), "work", 0o022),
    "empty app": (lambda p: (shutil.rmtree(os.path.join(p, "app")),
                             write(p, {"app/": None, "manifest": MANIFEST.format(uidir="")})), "work", 0o022),
    "deep tree": (deep_tree, "work", 0o022),
    "modes": (modes, "work", 0o022),
    "modes under umask 077": (modes, "work", 0o077),
    "bin project": (bin_project, "work", 0o022),
    "neither app nor bin": (lambda p: shutil.rmtree(os.path.join(p, "app")), "work", 0o022),
    "app a link": (app_link, "work", 0o022),
    "app a file": (app_file, "work", 0o022),
    "manifest a link": (manifest_link, "work", 0o022),
    "manifest a directory": (manifest_dir, "work", 0o022),
    "invalid appname": (lambda p: write(p, {"manifest": PROJECT["manifest"].replace('"demo"', '"-demo"')}),
                        "work", 0o022),
    "UI directories": (ui_dirs, "work", 0o022),
    "UI directory nested": (nested_ui_dir, "work", 0o022),
    "UI directory missing": (lambda p: write(p, {"manifest": MANIFEST.format(uidir="ui gone")}), "work", 0o022),
    "UI directory a link": (ui_dir_link, "work", 0o022),
    "UI directory inside a member": (ui_dir_in_member, "work", 0o022),
    "UI config a link": (ui_config_link, "work", 0o022),
    "UI directory outside the project": (
        lambda p: write(p, {"manifest": MANIFEST.format(uidir="ui x:" + os.path.dirname(p) + "/outside")}),
        "work", 0o022),
    "links at the top": (top_links, "work", 0o022),
    "links backwards": (links_backwards, "work", 0o022),
    "links in app": (app_links, "work", 0o022),
    "working directory in the project": (None, "project/app/out", 0o022),
    "working directory the project": (None, "project", 0o022),
}


def describe_archive(archive, prefix, lines):
    for entry in archive:
        data = archive.extractfile(entry).read() if entry.isreg() else b""
        lines.append(" ".join(str(v) for v in (
            prefix + entry.name, entry.type.decode(), oct(entry.mode), entry.mtime, entry.size,
            repr(entry.linkname), entry.uid, entry.gid, repr(entry.uname), repr(entry.gname),
            hashlib.sha256(data).hexdigest()[:16])))
        if entry.name == "app.tgz" and prefix == "":
            with tarfile.open(fileobj=io.BytesIO(data)) as inner:
                describe_archive(inner, "  app.tgz:", lines)
        if entry.name == "manifest" and prefix == "":
            lines.extend("  manifest: " + line for line in data.decode().splitlines())


def describe_package(path):
    # The tar stream inside the gzip member: how the member frames its compressed blocks is free.
    with gzip.open(path) as stream:
        lines = ["package tar sha256 " + hashlib.sha256(stream.read()).hexdigest()]
    with tarfile.open(path) as package:
        describe_archive(package, "", lines)
    return lines


def mask(text, scratch):
    """What differs from run to run: the scratch directory, the staging directory's number, the log's time."""
    text = re.sub(r"ostrel\.\d+", "ostrel.<n>", text.replace(scratch, "<scratch>"))
    return re.sub(r'time="[^"]*"', 'time="<t>"', text)


def run_case(binary, name, change, working, umask, scratch):
    project = os.path.join(scratch, "project")
    tmp = os.path.join(scratch, "tmp")
    write(project, PROJECT)
    os.makedirs(tmp)
    if change:
        change(project)
    os.makedirs(os.path.join(scratch, "outside"), exist_ok=True)
    write(os.path.join(scratch, "outside"), {"config": OUTSIDE_CONFIG, "secret": "the builder's own file"})
    cwd = os.path.join(scratch, working)
    os.makedirs(cwd, exist_ok=True)
    env = dict(os.environ, TMPDIR=tmp, SOURCE_DATE_EPOCH=EPOCH, LC_ALL="C.UTF-8")
    env.pop("OSTREL_PROGRESS_DELAY_MS", None)
    run = subprocess.run([binary, "build", project], cwd=cwd, env=env, capture_output=True,
                         preexec_fn=lambda: os.umask(umask))
    shown = lambda text: mask(text.decode(), scratch)
    lines = ["== " + name + (" (changed on purpose: %s)" % MENDED[name] if name in MENDED else ""),
             "status %d" % run.returncode]
    lines += ["out: " + line for line in shown(run.stdout).split("\n")]
    lines += ["err: " + line for line in shown(run.stderr).split("\n") if line]
    package = os.path.join(cwd, "demo.ozb")
    if os.path.isfile(package) and run.returncode == 0:
        lines += [mask(line, scratch) for line in describe_package(package)]
    leftovers = sorted(os.listdir(tmp))
    if leftovers:
        lines.append("left in TMPDIR: " + " ".join(leftovers))
    return lines


def main():
    binary = os.path.abspath(sys.argv[1])
    record = "--record" in sys.argv[2:]
    lines = []
    for name, (change, working, umask) in CASES.items():
        scratch = tempfile.mkdtemp(prefix="frozen.")
        try:
            lines += run_case(binary, name, change, working, umask, scratch)
        finally:
            subprocess.run(["chmod", "-R", "u+rwx", scratch])
            shutil.rmtree(scratch)
    text = "\n".join(lines) + "\n"
    if record:
        with open(RECORD, "w", encoding="utf-8") as out:
            out.write(text)
        return 0
    with open(RECORD, encoding="utf-8") as recorded:
        want = recorded.read()
    if text == want:
        print("%d passed, 0 failed" % len(CASES))
        return 0
    sys.stdout.writelines(difflib.unified_diff(want.splitlines(True), text.splitlines(True), "recorded", "now"))
    return 1


if __name__ == "__main__":
    sys.exit(main())
