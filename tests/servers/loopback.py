#!/usr/bin/python3
"""Loopback FTP and SMTP servers for the tests of the online services.

  loopback.py ftp  ROOT PASSWORD READ_USER UPLOAD_USER [short=FILE] [rate=BYTES] [stall=BYTES]
                   [jumps=BYTES] [rcvbuf=BYTES]
  loopback.py smtp SPOOL USER PASSWORD
  loopback.py silent [greeting|message|quit]

Each listens on 127.0.0.1 on a port the system picks, prints "PORT <n>" on
its first line and serves until it is stopped. The FTP server's read account
may read ROOT, the upload account may only store into it; it refuses a wrong
password after pyftpdlib's usual pause of 3 seconds. The file named by short=
is sent cut to half its size while SIZE tells its whole size; rate= sends and
reads every transfer at about that many bytes a second; stall= stops every
transfer for good (the connections stay open) once that many bytes moved;
jumps= reads what is stored in rounds of that many bytes with growing pauses;
rcvbuf= gives the data connections a receive buffer of that size. The SMTP
server requires a log-in (without TLS) and writes each message it accepts as
<n>.json in SPOOL: envelope, headers, text body, attachments (base64), raw.
The silent server takes connections and never says a word; as a mail relay
without log-in it falls silent only part-way: silent greeting sends the first
11 bytes of its greeting a second after the connection and nothing more;
silent message answers up to the message's data and nothing after; silent
quit answers all but QUIT.
"""
import asyncio
import base64
import email
import email.policy
import io
import json
import os
import sys
import warnings

warnings.simplefilter("ignore")


def serve_ftp(root, password, read_user, upload_user, *options):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.filesystems import AbstractedFS
    import socket

    from pyftpdlib.handlers import DTPHandler, FTPHandler, PassiveDTP, ThrottledDTPHandler
    from pyftpdlib.servers import FTPServer

    options = dict(option.split("=", 1) for option in options)
    short_file = options.get("short")

    class StallingDTP(DTPHandler):
        stall_after = int(options.get("stall", 0))

        def __init__(self, sock, cmd_channel):
            super().__init__(sock, cmd_channel)
            self.moved = 0

        def count(self, n):
            self.moved += n
            if self.moved >= self.stall_after and not self.stalled:
                # No longer polled: nothing more is sent or read.
                self.stalled = True
                self.del_channel()

        stalled = False

        def send(self, data):
            n = super().send(data)
            self.count(n)
            return n

        def recv(self, size):
            chunk = super().recv(size)
            self.count(len(chunk))
            return chunk

        def close(self):
            if self.stalled:
                self.socket.close()
                return
            super().close()

    class JumpingDTP(DTPHandler):
        # Reads what it stores in rounds of `jumps` bytes, pausing after each of
        # the first four, for 0.6 s, then 0.3 s longer each time: the way a
        # server that reads at a steady rate into a growing buffer is seen.
        jump = max(int(options.get("jumps", 0)), 1)

        def __init__(self, sock, cmd_channel):
            super().__init__(sock, cmd_channel)
            self.round_read = 0
            self.rounds = 0

        def recv(self, size):
            chunk = super().recv(min(size, self.jump - self.round_read) if self.rounds < 4 else size)
            self.round_read += len(chunk)
            if self.rounds < 4 and self.round_read >= self.jump and self.connected:
                self.rounds += 1
                self.round_read = 0
                self.del_channel()
                self.call_later(0.3 + 0.3 * self.rounds,
                                lambda: self.connected and self.add_channel(events=self.ioloop.READ))
            return chunk

    class ShortFile(io.BytesIO):
        def __init__(self, path):
            with open(path, "rb") as f:
                data = f.read()
            super().__init__(data[: len(data) // 2])
            self.name = path

    class FS(AbstractedFS):
        def open(self, filename, mode):
            if short_file and os.path.basename(filename) == short_file and "r" in mode:
                return ShortFile(filename)
            return super().open(filename, mode)

    authorizer = DummyAuthorizer()
    authorizer.add_user(read_user, password, root, perm="elr")
    authorizer.add_user(upload_user, password, root, perm="ew")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = FS
    handler.use_sendfile = False
    handler.passive_ports = None
    if "rate" in options:
        ThrottledDTPHandler.read_limit = ThrottledDTPHandler.write_limit = int(options["rate"])
        handler.dtp_handler = ThrottledDTPHandler
    if "stall" in options:
        handler.dtp_handler = StallingDTP
    if "jumps" in options:
        handler.dtp_handler = JumpingDTP
    if "rcvbuf" in options:
        class RoomyPassiveDTP(PassiveDTP):
            # Set on the listening socket, so the data connection starts with it.
            def create_socket(self, family, type):
                super().create_socket(family, type)
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, int(options["rcvbuf"]))

        handler.passive_dtp = RoomyPassiveDTP
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


def serve_smtp(spool, user, password):
    from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

    count = [0]

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            raw = envelope.original_content or envelope.content
            message = email.message_from_bytes(raw, policy=email.policy.default)
            body = None
            attachments = []
            for part in message.walk():
                if part.is_multipart():
                    continue
                payload = part.get_payload(decode=True)
                if part.get_filename() is None and part.get_content_type() == "text/plain" and body is None:
                    body = payload.decode(part.get_content_charset() or "ascii")
                else:
                    attachments.append({"name": part.get_filename(),
                                        "data": base64.b64encode(payload).decode("ascii")})
            count[0] += 1
            record = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "from": str(message["From"]),
                "to": str(message["To"]),
                "cc": str(message["Cc"]) if message["Cc"] else "",
                "subject": str(message["Subject"]),
                "raw_subject": message.get("Subject", "") and raw.split(b"\r\nSubject: ", 1)[-1].split(b"\r\n", 1)[0].decode("ascii", "replace"),
                "content_type": message.get_content_type(),
                "body": body,
                "attachments": attachments,
                "raw": raw.decode("utf-8", "replace"),
            }
            path = os.path.join(spool, "%04d.json" % count[0])
            with open(path + ".part", "w") as f:
                json.dump(record, f)
            os.rename(path + ".part", path)
            return "250 Message accepted for delivery"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    factory = lambda: SMTP(Handler(), hostname="loopback", authenticator=authenticator,
                           auth_required=True, auth_require_tls=False)
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


def serve_silent(where="start"):
    import socket
    import threading
    import time

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    if where == "start":
        # The system completes the connections; nobody reads or writes them.
        while True:
            time.sleep(3600)

    def talk(connection):
        if where == "greeting":
            time.sleep(1)
            connection.sendall(b"220 relay.t")  # 11 bytes of a greeting, never ended
            time.sleep(3600)
        connection.sendall(b"220 relay.test ESMTP\r\n")
        data, in_message = b"", False
        while True:
            received = connection.recv(65536)
            if not received:
                return
            data += received
            while True:
                if in_message:
                    end = data.find(b"\r\n.\r\n")
                    if end < 0:
                        data = data[-4:]
                        break
                    data, in_message = data[end + 5:], False
                    if where == "message":
                        continue  # read on, answer nothing more
                    connection.sendall(b"250 Message accepted for delivery\r\n")
                    continue
                end = data.find(b"\r\n")
                if end < 0:
                    break
                command, data = data[:end].upper(), data[end + 2:]
                if where == "message" and command == b"QUIT":
                    continue
                if command.startswith(b"EHLO"):
                    connection.sendall(b"250-relay.test\r\n250 8BITMIME\r\n")
                elif command == b"DATA":
                    connection.sendall(b"354 End data with <CR><LF>.<CR><LF>\r\n")
                    in_message = True
                elif command == b"QUIT":
                    if where != "quit":
                        connection.sendall(b"221 Bye\r\n")
                        connection.close()
                        return
                else:
                    connection.sendall(b"250 OK\r\n")

    while True:
        connection, _ = listener.accept()
        threading.Thread(target=talk, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    if sys.argv[1] == "silent":
        serve_silent(*sys.argv[2:])
    elif sys.argv[1] == "ftp":
        serve_ftp(*sys.argv[2:])
    else:
        serve_smtp(*sys.argv[2:])
