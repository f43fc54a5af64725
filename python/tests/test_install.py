"""Installing: the Debian packages the package needs, and the manual's
Python snippet as a new user copies it, in examples/."""
import os
import re
import subprocess
import sys

from program import ROOT


def fake_command(folder, name, script):
    path = folder / name
    path.write_text("#!/bin/sh\n" + script)
    path.chmod(0o755)
    return path


def test_missing_packages_are_installed_without_their_recommendations(tmp_path):
    # A python without any of the packages, run as root, and an apt-get
    # that only writes down how it was called.
    log = tmp_path / "apt-get.log"
    fake_command(tmp_path, "apt-get", f'echo "$@" >> "{log}"\n')
    fake_command(tmp_path, "id", "echo 0\n")
    python = fake_command(tmp_path, "python3", "exit 1\n")
    environment = dict(os.environ, PATH=f"{tmp_path}:{os.environ['PATH']}", PYTHON=str(python))
    result = subprocess.run(["sh", str(ROOT / "python" / "require_packages.sh")],
                            env=environment, capture_output=True, text=True, timeout=60,
                            stdin=subprocess.DEVNULL)
    assert result.returncode == 0, result.stderr
    calls = log.read_text().splitlines()
    assert calls[0] == "update -qq"
    assert calls[1].startswith("install -y -qq --no-install-recommends python3-pybind11 ")
    assert "python3-venv" in calls[1].split()


def test_the_manual_python_snippet_runs_as_written():
    manual = (ROOT / "docs" / "python.md").read_text()
    python_section = manual[manual.index("\n## Python\n"):]
    snippet = re.search(r"```python\n(.*?)```", python_section, re.S).group(1)
    result = subprocess.run([sys.executable, "-c", snippet], cwd=ROOT / "examples", capture_output=True,
                            text=True, timeout=120, stdin=subprocess.DEVNULL)
    assert result.returncode == 0, result.stderr
