"""Every command and snippet of the README and of docs/ runs as written.

A fenced block's info string says what it is:

- ``sh``: shell commands, run with ``bash -e``;
- ``console``: a transcript, ``$ command`` lines (a trailing backslash
  continues one) each followed by exactly what it writes, standard output
  and standard error together;
- ``python``: run with this Python; ``cpp``: a whole program, compiled
  against the library and run; ``r``: run with Rscript and the R package
  that ``make test`` installs into the build (``make r``);
- ``text``: not a command (an output sample, a file layout);
- ``sh norun (reason)``, ``python norun (reason)``, ...: a command that is
  not run here, with the reason beside it.

The blocks of one page run in order in a copy of examples/ of their own
(the manual's commands run in examples/), with the built programs first on
the PATH, so a block sees the files the blocks before it wrote.
"""
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import pytest

from program import BUILD, ROOT, require_program

PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
RUNNABLE = {"sh", "console", "python", "cpp", "r"}
NOT_COMMANDS = {"text"}
FENCE = re.compile(r"^( *)```(.*)$")


@dataclass
class Block:
    page: Path
    line: int
    language: str
    runs: bool
    reason: str
    text: str

    def where(self):
        return f"{self.page.relative_to(ROOT)}:{self.line}"


def fenced_blocks(page):
    """The fenced blocks of a page, their indentation removed."""
    blocks, lines = [], page.read_text().split("\n")
    index = 0
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening:
            index += 1
            continue
        indent, info = len(opening.group(1)), opening.group(2).strip()
        body, index = [], index + 1
        while not re.match(r"^ *```\s*$", lines[index]):
            body.append(lines[index][indent:])
            index += 1
        words = info.split(maxsplit=2)
        language = words[0] if words else ""
        runs = len(words) < 2 or words[1] != "norun"
        reason = " ".join(words[2:]) if not runs else ""
        blocks.append(Block(page, index - len(body), language, runs, reason,
                            "\n".join(body) + "\n"))
        index += 1
    return blocks


def all_blocks():
    return [block for page in PAGES for block in fenced_blocks(page)]


def test_every_block_is_run_or_says_why_not():
    unclear = [f"{block.where()}: ```{block.language}" for block in all_blocks()
               if block.language not in RUNNABLE | NOT_COMMANDS
               or (not block.runs and (block.language not in RUNNABLE or not block.reason))]
    assert not unclear, ("blocks without a known language, or marked norun without a "
                         "reason: " + ", ".join(unclear))


def environment():
    return dict(os.environ, PATH=f"{BUILD}:{os.environ['PATH']}", MPLBACKEND="Agg",
                TAVRINE_BUILD=str(BUILD), R_LIBS=str(BUILD / "r" / "library"))


def run(arguments, folder, **options):
    return subprocess.run(arguments, cwd=folder, env=environment(), capture_output=True,
                          text=True, timeout=300, stdin=subprocess.DEVNULL, **options)


def transcript(text):
    """(command, expected output) pairs of a console block."""
    pairs, command, output = [], None, []
    lines = iter(text.rstrip("\n").split("\n"))
    for line in lines:
        if line.startswith("$ "):
            if command is not None:
                pairs.append((command, output))
            command, output = line[2:], []
            while command.endswith("\\"):
                command = command[:-1] + next(lines).strip()
        else:
            output.append(line)
    pairs.append((command, output))
    return pairs


def run_console(block, folder):
    for command, expected in transcript(block.text):
        result = subprocess.run(["bash", "-c", command], cwd=folder, env=environment(),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=300, stdin=subprocess.DEVNULL)
        written = result.stdout.rstrip("\n")
        assert (written.split("\n") if written else []) == expected, (
            f"{block.where()}: `{command}` wrote\n{result.stdout}")


def run_cpp(block, folder):
    source = folder / "snippet.cpp"
    source.write_text(block.text)
    compiled = run(["g++", "-std=c++20", "-O1", "-I", str(ROOT / "include"), str(source),
                    str(BUILD / "libtavrine_core.a"), "-o", "snippet"], folder)
    assert compiled.returncode == 0, f"{block.where()} does not compile:\n{compiled.stderr}"
    return run([str(folder / "snippet")], folder)


def run_block(block, folder):
    if block.language == "console":
        return run_console(block, folder)
    if block.language == "sh":
        result = run(["bash", "-e", "-c", block.text], folder)
    elif block.language == "python":
        result = run([sys.executable, "-c", block.text], folder)
    elif block.language == "r":
        (folder / "snippet.R").write_text(block.text)
        result = run(["Rscript", "snippet.R"], folder)
    else:
        result = run_cpp(block, folder)
    assert result.returncode == 0, (f"{block.where()} failed ({result.returncode}):\n"
                                    f"{result.stdout[-2000:]}\n{result.stderr[-2000:]}")


@pytest.mark.parametrize("page", PAGES, ids=lambda page: page.name)
def test_the_blocks_of_a_page_run_as_written(page, tmp_path):
    require_program(BUILD / "tavrine")
    require_program(BUILD / "tavrine-table")
    examples = tmp_path / "examples"
    shutil.copytree(ROOT / "examples", examples,
                    ignore=shutil.ignore_patterns("tavrine.out", "__pycache__"))
    for block in fenced_blocks(page):
        if block.runs and block.language in RUNNABLE:
            run_block(block, examples)


def anchor(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(page):
    outside_fences = re.sub(r"```.*?```", "", page.read_text(), flags=re.S)
    return {anchor(heading) for heading in re.findall(r"^#+ (.*)$", outside_fences, re.M)}


def test_links_between_the_pages_lead_somewhere():
    broken = []
    for page in PAGES:
        for target in re.findall(r"\]\(([^)\s]+)\)", page.read_text()):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, fragment = target.partition("#")
            linked = (page.parent / path).resolve() if path else page
            if not linked.exists():
                broken.append(f"{page.name}: {target} (no such file)")
            elif fragment and fragment not in anchors(linked):
                broken.append(f"{page.name}: {target} (no such heading)")
    assert not broken, broken
