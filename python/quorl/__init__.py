"""The quorl library for scripts: the object model of the training and
assessment product (curriculum, question pools, exams and attempts,
lessons, roster, course-server reporting), with its documents kept in
local files or on an object server.

Every class of the library is here under its own name, with its members
under theirs (quorl.Exam().Load(...)); CreateObject("QuorlLorvix.Exam")
makes one by ProgID. Collections keep the object model's 1-based Item,
Count, Add and Remove and follow Python's protocol besides (len, c[i] from
0 with negative positions, c["key"], in, iteration). Errors are
quorl.Error with number, source and description. None is nothing;
quorl.Null and quorl.Empty are the null and the empty value. A method
with by-reference parameters returns a tuple: its result, then their new
values. Dates are datetime objects. late(obj) reaches the members by
name, as a script host does.
"""
from ._quorl import *  # noqa: F401,F403
from ._quorl import __version__, settings  # noqa: F401
