"""The manual pages: installed where `man` finds them, rendered without a
warning, and naming every option the programs' --help names."""
import os
import re
import shutil
import subprocess

import pytest

from program import BUILD, PROGRAM, ROOT, TABLE_PROGRAM, require_program

PAGES = {"tavrine": PROGRAM, "tavrine-table": TABLE_PROGRAM}
PREFIX = "/opt/tavrine"


def run(arguments, **options):
    return subprocess.run(arguments, capture_output=True, text=True, timeout=120,
                          stdin=subprocess.DEVNULL, **options)


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The man1 folder of an install under PREFIX into a staging DESTDIR."""
    stage = tmp_path_factory.mktemp("stage")
    result = run(["cmake", "--install", str(BUILD), "--prefix", PREFIX],
                 env=dict(os.environ, DESTDIR=str(stage)))
    assert result.returncode == 0, result.stderr
    return stage / PREFIX.lstrip("/") / "share" / "man" / "man1"


def test_the_pages_are_installed_beside_the_programs(installed):
    for name in PAGES:
        assert (installed / f"{name}.1").read_bytes() == (ROOT / "docs" / "man" /
                                                           f"{name}.1").read_bytes()
        assert (installed.parents[2] / "bin" / name).exists()


@pytest.mark.skipif(not shutil.which("man"), reason="no man on this machine")
def test_man_finds_the_installed_pages(installed):
    for name in PAGES:
        result = run(["man", "-w", name], env=dict(os.environ, MANPATH=str(installed.parent)))
        assert result.stdout.strip() == str(installed / f"{name}.1"), result.stderr


FORMATTERS = [["groff", "-man", "-Tutf8", "-ww", "-z"], ["mandoc", "-T", "lint", "-W", "warning"]]


@pytest.mark.parametrize("name", PAGES)
def test_the_pages_render_without_a_warning(installed, name):
    formatters = [command for command in FORMATTERS if shutil.which(command[0])]
    if not formatters:
        pytest.skip("no troff formatter on this machine")
    page = str(installed / f"{name}.1")
    for command in formatters:
        result = run([*command, page])
        assert result.returncode == 0 and not result.stderr, (command, result.stderr)
    if shutil.which("man"):
        result = run(["man", "--warnings", "-l", page],
                     env=dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80"))
        assert result.returncode == 0 and not result.stderr, result.stderr
        assert name.upper() in result.stdout and "OPTIONS" in result.stdout


def page_text(name):
    """The page's source with the troff escapes of dashes and fonts removed."""
    text = (ROOT / "docs" / "man" / f"{name}.1").read_text()
    return re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-")


@pytest.mark.parametrize("name", PAGES)
def test_every_option_of_help_is_in_the_page(name):
    help_text = run([require_program(PAGES[name]), "--help"]).stdout
    options = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text))
    assert "--help" in options
    text = page_text(name)
    missing = sorted(option for option in options
                     if not re.search(re.escape(option) + r"(?![\w-])", text))
    assert not missing, f"{name}.1 lacks {missing}"
