#!/usr/bin/python3
"""A camera's FTP service for the tests: anonymous login with write access, rooted in a directory.

    ftp_server.py ADDRESS PORT ROOT

Prints "ready" once it listens.
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    address, port, root = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    # The camera's service takes an empty user name and password: an anonymous login.
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root, perm="elradfmwMT")

    class CameraFTPHandler(FTPHandler):
        proto_cmds = {k: dict(v) for k, v in FTPHandler.proto_cmds.items()}
        proto_cmds["USER"]["arg"] = None
        proto_cmds["PASS"]["arg"] = None

        def ftp_USER(self, line):
            return super().ftp_USER(line or "anonymous")

    handler = CameraFTPHandler
    handler.authorizer = authorizer
    handler.banner = "camera ftp"
    server = FTPServer((address, port), handler)
    print("ready", flush=True)
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
