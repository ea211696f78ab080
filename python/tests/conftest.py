import os

import pytest


class Site:
    def __init__(self, path, messages):
        self.path = path
        self.messages = messages

    def __truediv__(self, name):
        return self.path / name

import quorl


@pytest.fixture
def site(tmp_path, monkeypatch):
    """A temporary folder for documents, with the registry store and the
    outbox inside it, a manual clock (no test waits for real) and a
    recorder of message boxes."""
    monkeypatch.chdir(tmp_path)
    quorl.settings.Set("registry.dir", str(tmp_path / "registry"))
    quorl.settings.Set("outbox.dir", str(tmp_path / "outbox"))
    quorl.SetClock(quorl.ManualClock())
    messages = []
    quorl.SetMessageHandler(lambda text, title: messages.append((text, title)))
    yield Site(tmp_path, messages)
    quorl.SetMessageHandler(None)
    quorl.SetClock(None)
    quorl.settings.Reload()
