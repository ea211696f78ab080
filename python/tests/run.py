#!/usr/bin/python3
"""Runs the Python module's tests with pytest; fails (never skips) when
pytest is missing, and when no test ran."""
import os
import sys

try:
    import pytest
except ImportError:
    print("pytest is missing: apt-get install python3-pytest (or run scripts/deps.sh)", file=sys.stderr)
    sys.exit(1)

here = os.path.dirname(os.path.abspath(__file__))
sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", "--rootdir", here, here] + sys.argv[1:]))
