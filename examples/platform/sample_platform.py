#!/usr/bin/python3
"""A whole platform session with the sample component, in Python 3 with the standard library
and cbor2 (Debian: python3-cbor2): start extrun, load the library, list its classes, create
objects, read their descriptions, call methods, read and write a property, answer the
component's call-backs, receive events, end the objects and quit. docs/protocol.md describes
every message used here.

Usage: sample_platform.py EXTRUN LIBRARY
  EXTRUN   the host program (the installed bin/extrun)
  LIBRARY  the path of libsample_component.so
Prints what it does and exits 0 when every answer is the expected one, 1 otherwise.
"""

import os
import select
import socket
import struct
import subprocess
import sys
import time

import cbor2

# Every wait ends here, so that a host that hangs fails the session instead of blocking it.
TIMEOUT = 10.0

# The call-backs the host waits on an answer for; 64, 72, 73 and 74 take none, and an answer
# to one of them would be read as the next request.
ANSWERED_CALLBACKS = {60, 62, 66, 68, 70, 75, 77}
CALLBACKS = ANSWERED_CALLBACKS | {64, 72, 73, 74}


class SessionError(Exception):
    pass


def socket_address(host_id, channel):
    """The abstract address the host connects to: a zero byte, "<id>.<channel>.fifo", and zero
    bytes to the end of the 108-byte sun_path, so that the address is 110 bytes long."""
    name = b"\0" + f"{host_id}.{channel}.fifo".encode()
    if len(name) > 108:
        raise SessionError(f"channel name too long: {channel}")
    return name.ljust(108, b"\0")


class Listener:
    """The platform's listening end of one channel."""

    def __init__(self, host_id, channel):
        self.channel = channel
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.bind(socket_address(host_id, channel))
        self.socket.listen(1)

    def accept(self, timeout=TIMEOUT):
        self.socket.settimeout(timeout)
        try:
            connection, _ = self.socket.accept()
        except socket.timeout:
            raise SessionError(f"the host did not connect channel {self.channel}") from None
        return Channel(connection)

    def close(self):
        self.socket.close()


class Channel:
    """One connected channel: frames of a 4-byte little-endian length and a CBOR map."""

    def __init__(self, connection):
        self.socket = connection
        self.pending = b""

    def send(self, message):
        body = cbor2.dumps(message)
        self.socket.sendall(struct.pack("<I", len(body)) + body)

    def receive(self, timeout=TIMEOUT):
        """The next message; None when the host closed the channel."""
        deadline = time.monotonic() + timeout
        while True:
            if len(self.pending) >= 4:
                (length,) = struct.unpack("<I", self.pending[:4])
                if len(self.pending) >= 4 + length:
                    body = self.pending[4 : 4 + length]
                    self.pending = self.pending[4 + length :]
                    return cbor2.loads(body)
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.socket], [], [], left)[0]:
                raise SessionError("no message in time")
            data = self.socket.recv(65536)
            if not data:
                return None
            self.pending += data

    def close(self):
        self.socket.close()


def default_answer(callback):
    """The answer of a platform that agrees to everything."""
    answer = {"type": callback["type"] + 1, "result": True}
    if callback["type"] == 62:
        answer["value"] = {}
    if callback["type"] == 70:
        answer["len"] = 0
    return answer


class HostedObject:
    """One object of the host: its object channel, its callback channel and its description."""

    def __init__(self, platform, class_name, handler=default_answer):
        self.handler = handler
        number = platform.new_channel_number()
        self.object_listener = Listener(platform.host_id, f"obj{number}")
        self.callback_listener = Listener(platform.host_id, f"cb{number}")
        platform.control.send(
            {
                "type": 4,
                "cls_name": class_name,
                "name": class_name,
                "locale": "en_US",
                "langCode": "en",
                "channel": self.object_listener.channel,
                "channelCB": self.callback_listener.channel,
                "addntype": 2,
            }
        )
        self.object = self.object_listener.accept()
        self.description = self.read_answering()
        if self.description.get("type") != 5 or "cls_id" not in self.description:
            raise SessionError(f"no object of {class_name}: {self.description}")
        self.events = self.callback_listener.accept()

    def read_answering(self):
        """The next message that is not a call-back, answering the call-backs before it."""
        while True:
            message = self.object.receive()
            if message is None:
                raise SessionError("the host closed the object channel")
            if message.get("type") not in CALLBACKS:
                return message
            answer = self.handler(message)
            if message["type"] in ANSWERED_CALLBACKS:
                self.object.send(answer)

    def request(self, message):
        self.object.send(message)
        return self.read_answering()

    def member_number(self, kind, name):
        list_key, name_key, number_key = {
            "method": ("methods", "methodName", "methodNum"),
            "property": ("properties", "propName", "propNumber"),
        }[kind]
        for entry in self.description["AddnInfo"][list_key]:
            if name.lower() in (alias.lower() for alias in entry[name_key]):
                return entry[number_key]
        raise SessionError(f"no {kind} {name}")

    def call(self, method, *params):
        number = self.member_number("method", method)
        return self.request({"type": 2, "metNumber": number, "params": list(params)})

    def get(self, prop):
        return self.request({"type": 8, "propNumber": self.member_number("property", prop)})

    def set(self, prop, value):
        number = self.member_number("property", prop)
        return self.request({"type": 6, "propNumber": number, "value": value})

    def next_event(self):
        return self.events.receive()

    def close(self):
        """Ends the object; the host then closes the callback channel."""
        self.object.close()
        self.object_listener.close()
        self.callback_listener.close()


class Platform:
    """The started host and its control channel."""

    def __init__(self, program):
        # The process id and the time keep the socket names apart from every other host's.
        self.host_id = os.getpid() * 1000000 + time.monotonic_ns() % 1000000
        self.channels = 0
        listener = Listener(self.host_id, "ctl")
        self.host = subprocess.Popen([program, "ctl", str(self.host_id)])
        try:
            self.control = listener.accept()
        finally:
            listener.close()

    def new_channel_number(self):
        self.channels += 1
        return self.channels

    def init(self, library):
        self.control.send({"type": 0, "version": "1.0", "AppInfo": {"AppType": 1, "path": library}})
        return self.control.receive()

    def list_classes(self):
        self.control.send({"type": 37, "addntype": 2})
        return self.control.receive()

    def quit(self):
        self.control.send({"type": 12})
        try:
            return self.host.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.host.kill()
            self.host.wait()
            raise SessionError("the host did not end") from None


failures = 0


def expect(what, got, expected):
    global failures
    ok = got == expected
    line = f"{'ok   ' if ok else 'FAIL '} {what}: {got!r}"
    print(line if ok else f"{line} (expected {expected!r})", flush=True)
    if not ok:
        failures += 1


def answer_callback(callback):
    print(f"      call-back {callback}", flush=True)
    return default_answer(callback)


def session(program, library):
    platform = Platform(program)
    try:
        expect("init", platform.init(library).get("result"), True)
        classes = platform.list_classes()["classes_name"].split("|")
        expect("classes", classes, ["Greeter", "Counter"])

        greeter = HostedObject(platform, "Greeter", answer_callback)
        info = greeter.description["AddnInfo"]
        expect("Greeter's extension", info["registerExtension"], "Greeter")
        expect("describe repeats it", greeter.request({"type": 4})["AddnInfo"] == info, True)
        expect('Greet("Ann")', greeter.call("Greet", "Ann")["retVal"], "Hello, Ann!")
        expect("set Greeting", greeter.set("Greeting", "Hi")["result"], True)
        expect("get Greeting", greeter.get("Greeting")["value"], "Hi")
        expect('Greet("Bo", "?")', greeter.call("Greet", "Bo", "?")["retVal"], "Hi, Bo?")
        # A number where a name belongs: the component reports the error through a call-back
        # (60), which answer_callback answers, and fails the call.
        expect("Greet(42)", greeter.call("Greet", 42)["result"], False)
        greeter.close()

        counter = HostedObject(platform, "Counter", answer_callback)
        expect("Add(5)", counter.call("Add", 5)["retVal"], 5)
        expect("StartTicker(2, 10)", counter.call("StartTicker", 2, 10)["result"], True)
        for tick in ("1", "2"):
            event = counter.next_event()
            expect("event", event and event["params"], ["Counter", "Tick", tick])
        counter.close()

        expect("host exit status", platform.quit(), 0)
    finally:
        if platform.host.poll() is None:
            platform.host.kill()
            platform.host.wait()


def main():
    if len(sys.argv) != 3:
        print("usage: sample_platform.py EXTRUN LIBRARY", file=sys.stderr)
        return 2
    try:
        session(sys.argv[1], sys.argv[2])
    except (SessionError, OSError, KeyError) as error:
        print(f"FAIL  {error!r}", flush=True)
        return 1
    print("all answers as expected" if failures == 0 else "some answers were wrong")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
