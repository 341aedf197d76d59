"""websockify's token plugin for zarno-onboard web serve.

A token is the name of a symbolic link in the token folder that points at one session's VNC
socket. The lookup resolves the link, so websockify connects to (and logs) the socket's own
name, never the token. Every line websockify logs passes a filter that replaces a token by "…",
as the request path and a refused token would otherwise carry it into the log.
"""
import logging
import os
import re
import stat

_TOKEN = re.compile(r"^[A-Za-z0-9_-]{32,128}$")
_IN_TEXT = re.compile(r"(token=|Token ')[^&'\s]*")


class _HideTokens(logging.Filter):
    def filter(self, record):
        text = record.getMessage()
        hidden = _IN_TEXT.sub(r"\1…", text)
        if hidden != text:
            record.msg, record.args = hidden, ()
        return True


def _hide_tokens_in_every_handler():
    hide = _HideTokens()
    for logger in [logging.getLogger()] + [
            logging.getLogger(name) for name in list(logging.root.manager.loggerDict)]:
        for handler in getattr(logger, "handlers", []):
            if not any(isinstance(f, _HideTokens) for f in handler.filters):
                handler.addFilter(hide)


class TokenLinks:
    def __init__(self, src):
        self._folder = os.path.realpath(src)
        _hide_tokens_in_every_handler()

    def lookup(self, token):
        _hide_tokens_in_every_handler()
        if not _TOKEN.match(token or ""):
            return None
        try:
            target = os.path.realpath(os.path.join(self._folder, token))
            if not stat.S_ISSOCK(os.stat(target).st_mode):
                return None
        except OSError:
            return None
        # The sockets lie beside the token folder, in the gateway's own folder.
        if os.path.dirname(target) != os.path.dirname(self._folder):
            return None
        return ["unix_socket", target]
