#!/usr/bin/env python3
"""Signing the release files (cmake/sign.cmake, which the package targets run when given a
certificate or a key): with a code-signing certificate of a root made here, every Windows program,
installer and MSI carries an Authenticode signature that verifies to that root; with a GPG key made
here, SHA256SUMS gets a detached signature that gpg verifies. The certificate's password comes from the
environment and leaves nothing behind; given neither, the script changes no byte.

usage: signing_test.py SOURCE_DIR FILE..."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE, FILES = sys.argv[1], sys.argv[2:]
PASSWORD = "not on any command line"


def run(*command, **options):
    done = subprocess.run(command, capture_output=True, text=True, timeout=120, **options)
    assert done.returncode == 0, f"{' '.join(command)}:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def sign(files, *definitions, environment=None):
    run("cmake", *definitions, f"-DFILES={';'.join(files)}", "-P", os.path.join(SOURCE, "cmake", "sign.cmake"),
        env=dict(os.environ, **(environment or {})))


with tempfile.TemporaryDirectory(prefix="signing-") as work:
    def at(name):
        return os.path.join(work, name)
    # A root, and a code-signing certificate it issued, with its key in a PKCS#12 file.
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", at("root.key"), "-out", at("root.pem"),
        "-days", "2", "-subj", "/CN=Test root", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", at("signer.key"), "-out", at("signer.csr"),
        "-subj", "/CN=quorvel")
    with open(at("signer.ext"), "w") as f:
        f.write("keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    run("openssl", "x509", "-req", "-in", at("signer.csr"), "-CA", at("root.pem"), "-CAkey", at("root.key"),
        "-CAcreateserial", "-days", "2", "-extfile", at("signer.ext"), "-out", at("signer.pem"))
    run("openssl", "pkcs12", "-export", "-inkey", at("signer.key"), "-in", at("signer.pem"), "-out", at("signer.p12"),
        "-passout", f"pass:{PASSWORD}")
    # A GPG key of its own home.
    home = at("gnupg")
    os.mkdir(home, 0o700)
    gpg_env = dict(os.environ, GNUPGHOME=home)
    run("gpg", "--batch", "--passphrase", "", "--quick-gen-key", "Test signer <signer@example.org>", "ed25519",
        "sign", "never", env=gpg_env)
    key = [line.split(":")[9] for line in run("gpg", "--list-keys", "--with-colons", env=gpg_env).splitlines()
           if line.startswith("fpr:")][0]

    copies = []
    for path in FILES:
        shutil.copy(path, work)
        copies.append(at(os.path.basename(path)))
    with open(at("SHA256SUMS"), "w") as f:
        f.write("".join(f"{digest(c)}  {os.path.basename(c)}\n" for c in copies))
    everything = copies + [at("SHA256SUMS")]
    before = {c: digest(c) for c in everything}

    sign(everything)
    assert {c: digest(c) for c in everything} == before, "signed with nothing to sign with"
    assert not os.path.exists(at("SHA256SUMS.asc"))

    sign(everything, f"-DANNOUNCER_SIGN_CERT={at('signer.p12')}", f"-DANNOUNCER_GPG_KEY={key}",
         environment={"ANNOUNCER_SIGN_PASSWORD": PASSWORD, "GNUPGHOME": home})
    for signed in copies:
        report = run("osslsigncode", "verify", "-CAfile", at("root.pem"), "-in", signed)
        assert "Signature verification: ok" in report and "CN=quorvel" in report, report
        assert digest(signed) != before[signed]
        print(f"{os.path.basename(signed)}: signed, verified to the test's root")
    run("gpg", "--verify", at("SHA256SUMS.asc"), at("SHA256SUMS"), env=gpg_env)
    print("SHA256SUMS: signature verified")
    leftovers = [n for n in os.listdir(work) if "password" in n or n.endswith(".signed")]
    assert not leftovers, leftovers
