"""A serial mouse at the far end of DOSBox's null-modem port: a TCP server
that DOSBox (serial1=nullmodem server:127.0.0.1 port:N) connects to as a
client, and that plays the mouse on the other side of the line.

DOSBox 0.74's null modem, not in transparent mode, sends a change of its
modem control lines as two bytes, FFh and the lines (bit 0 RTS, bit 1 DTR),
and takes FFh FFh from us as one data byte FFh. The mouse answers the rise of
DTR and RTS as a real one does: with its identification ("M", "M3"), or with
nothing (a Mouse Systems mouse).

Usage:
    with NullModemMouse(identification=b"M") as mouse:
        settings = {"serial": {"serial1": mouse.dosbox_setting()}}
        ...
        mouse.wait_powered()
        mouse.send(b"\\x40\\x01\\x00")
"""

import socket
import threading
import time

ESCAPE = 0xFF
RTS, DTR = 0x01, 0x02


class NullModemMouse:
    def __init__(self, identification=b"M"):
        self.identification = identification
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.port = self.server.getsockname()[1]
        self.connection = None
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.lines = 0
        self.powered_ups = 0  # how often DTR and RTS came up together
        self.received = bytearray()  # data bytes the PC sent
        self.closed = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def dosbox_setting(self):
        return "nullmodem server:127.0.0.1 port:%d" % self.port

    def _serve(self):
        try:
            connection, _ = self.server.accept()
        except OSError:
            return
        with self.lock:
            self.connection = connection
            self.changed.notify_all()
        pending_escape = False
        while not self.closed:
            try:
                data = connection.recv(256)
            except OSError:
                break
            if not data:
                break
            for byte in data:
                if pending_escape:
                    pending_escape = False
                    if byte == ESCAPE:
                        self._data(byte)
                    else:
                        self._lines(byte)
                elif byte == ESCAPE:
                    pending_escape = True
                else:
                    self._data(byte)

    def _data(self, byte):
        with self.lock:
            self.received.append(byte)
            self.changed.notify_all()

    def _lines(self, lines):
        with self.lock:
            rose = (lines & (DTR | RTS)) == (DTR | RTS) and (self.lines & (DTR | RTS)) != (DTR | RTS)
            self.lines = lines
            if rose:
                self.powered_ups += 1
            self.changed.notify_all()
        if rose and self.identification:
            self.send(self.identification)

    def _wait(self, condition, what, timeout):
        end = time.monotonic() + timeout
        with self.lock:
            while not condition():
                left = end - time.monotonic()
                if left <= 0:
                    raise AssertionError("timed out waiting for %s (lines %02x, received %r)"
                                         % (what, self.lines, bytes(self.received)))
                self.changed.wait(left)

    def wait_powered(self, times=1, timeout=30.0):
        """Waits until DTR and RTS have come up `times` times and are up."""
        self._wait(lambda: self.powered_ups >= times and (self.lines & (DTR | RTS)) == (DTR | RTS),
                   "DTR and RTS to come up", timeout)

    def wait_received(self, data, timeout=30.0):
        """Waits until the PC has sent `data` (as the end of what it sent)."""
        self._wait(lambda: bytes(self.received).endswith(data), "the PC to send %r" % data,
                   timeout)

    def send(self, data):
        """Data bytes to the PC, as the mouse sends them."""
        escaped = bytes(data).replace(b"\xff", b"\xff\xff")
        with self.lock:
            connection = self.connection
        if connection is None:
            self._wait(lambda: self.connection is not None, "DOSBox to connect", 30.0)
            connection = self.connection
        connection.sendall(escaped)

    def close(self):
        self.closed = True
        for s in (self.connection, self.server):
            if s is not None:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()


def microsoft_packet(dx=0, dy=0, left=False, right=False, middle=None):
    """A Microsoft packet (dy grows downwards), with the middle button's
    fourth byte when `middle` is given (True held, False let go)."""
    x, y = dx & 0xFF, dy & 0xFF
    packet = bytes([0x40 | (0x20 if left else 0) | (0x10 if right else 0)
                    | ((y >> 4) & 0x0C) | (x >> 6), x & 0x3F, y & 0x3F])
    if middle is not None:
        packet += bytes([0x20 if middle else 0x00])
    return packet


def mouse_systems_packet(dx=0, dy=0, left=False, right=False, middle=False):
    """A Mouse Systems packet (dy grows downwards here; the line's grows up),
    the motion in the first pair."""
    return bytes([0x80 | (0 if left else 4) | (0 if middle else 2) | (0 if right else 1),
                  dx & 0xFF, (-dy) & 0xFF, 0, 0])
