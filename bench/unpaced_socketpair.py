#!/usr/bin/env python3
"""Zmodem on an unpaced socketpair: the program to itself beside sz to rz.

    bench/unpaced_socketpair.py BUILD_DIR [SIZE_MIB] [--only kestrix|lrzsz]

Each end gets one end of a socketpair as its standard input and output
(the program as `kestrix -P1 -D-@max -T|-R`), so nothing but the two
programs moves the bytes.  Prints the throughput (file bytes over the wall
time from the start of both ends to the end of both), each end's CPU
seconds per MB (user + system, from wait4 on its own pid) and its peak
resident memory.  The received file must equal the random file sent.

run() returns the same figures for a caller that makes its own table.
"""

import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

MB = 1_000_000
LIMIT = 600  # seconds before a run is given up


def commands(pair, kestrix):
    """(sender argv, receiver argv) of a pairing."""
    if pair == 'kestrix':
        return ([kestrix, '-P1', '-D-@max', '-Z', '-T', '-FDATA.BIN'],
                [kestrix, '-P1', '-D-@max', '-Z', '-R', '-F./'])
    return (['sz', '-q', 'DATA.BIN'], ['rz', '-q', '-y'])


# Linux's PR_SET_CHILD_SUBREAPER: an orphaned grandchild comes to this
# process, which can then wait4 on it.
PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), 'prctl(PR_SET_CHILD_SUBREAPER)')


def start(argv, cwd, end, log):
    """Starts argv with End as its standard input and output; returns its
    pid, which is ours to wait4 on.

    A peak resident size counts the memory of the process that forked:
    the kernel keeps the high-water mark across exec.  So this script,
    which holds the file, does not fork the program itself: a shell forks
    it and leaves, and the program comes to this process as an orphan."""
    # A background command's standard input is /dev/null unless it says
    # otherwise: the line goes to it as descriptor 4.
    script = 'exec 4<&0; "$@" <&4 >&4 4<&- & echo $!'
    shell = subprocess.Popen(['/bin/sh', '-c', script, 'sh'] + argv, cwd=cwd, stdin=end,
                             stdout=subprocess.PIPE, stderr=log, start_new_session=True)
    pid = int(shell.stdout.read())
    shell.stdout.close()
    shell.wait()
    return pid


def reap(pids, deadline):
    """wait4 on each pid: its own usage, not the sum of all children.
    Returns (exit code, rusage, end time) for each."""
    ends = {}
    while len(ends) < len(pids):
        for pid in pids:
            if pid in ends:
                continue
            done, status, ru = os.wait4(pid, os.WNOHANG)
            if done:
                ends[pid] = (os.waitstatus_to_exitcode(status), ru, time.monotonic())
        if len(ends) < len(pids):
            if time.monotonic() > deadline:
                for pid in pids:
                    if pid not in ends:
                        os.killpg(os.getpgid(pid), signal.SIGKILL)
                deadline = float('inf')
            time.sleep(0.002)
    return [ends[pid] for pid in pids]


def received(directory):
    for entry in os.listdir(directory):
        if entry.lower() == 'data.bin':
            with open(os.path.join(directory, entry), 'rb') as f:
                return f.read()
    return None


def run(build, pair, size_mib=20, data=None):
    """One run of a pairing ('kestrix' or 'lrzsz').  Returns a dict with
    mb_per_s, sender/receiver cpu_s_per_mb and maxrss_kb, ok and seconds.
    Makes this process a child subreaper (see start)."""
    kestrix = os.path.abspath(os.path.join(build, 'kestrix'))
    if data is None:
        data = os.urandom(size_mib * 1024 * 1024)
    become_subreaper()
    work = tempfile.mkdtemp(prefix='kestrix-unpaced-')
    try:
        src, dst = os.path.join(work, 'from'), os.path.join(work, 'to')
        os.mkdir(src)
        os.mkdir(dst)
        with open(os.path.join(src, 'DATA.BIN'), 'wb') as f:
            f.write(data)
        send_argv, receive_argv = commands(pair, kestrix)
        a, b = socket.socketpair()
        with open(os.path.join(work, 'send.err'), 'wb') as send_log, \
                open(os.path.join(work, 'receive.err'), 'wb') as receive_log:
            began = time.monotonic()
            receiver = start(receive_argv, dst, b.fileno(), receive_log)
            sender = start(send_argv, src, a.fileno(), send_log)
            a.close()
            b.close()
            (send_rc, send_ru, send_end), (receive_rc, receive_ru, receive_end) = \
                reap([sender, receiver], began + LIMIT)
        seconds = max(send_end, receive_end) - began
        mb = len(data) / MB

        def end(ru):
            return {'cpu_s_per_mb': (ru.ru_utime + ru.ru_stime) / mb, 'maxrss_kb': ru.ru_maxrss}

        ok = received(dst) == data and send_rc == 0 and receive_rc == 0
        if pair == 'kestrix':
            # The program ends with 0 whatever happened: both ends must also
            # have said so.
            for log in ('send.err', 'receive.err'):
                with open(os.path.join(work, log), errors='replace') as f:
                    ok = ok and 'transfer complete' in f.read()
        return {'pair': pair, 'ok': ok,
                'seconds': seconds, 'mb_per_s': mb / seconds,
                'sender': end(send_ru), 'receiver': end(receive_ru)}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def label(pair):
    return 'kestrix -> kestrix' if pair == 'kestrix' else 'sz -> rz'


def main(argv):
    parser = argparse.ArgumentParser(description='Zmodem on an unpaced socketpair.')
    parser.add_argument('build')
    parser.add_argument('size_mib', nargs='?', type=int, default=20)
    parser.add_argument('--only', choices=('kestrix', 'lrzsz'))
    args = parser.parse_args(argv[1:])
    pairs = [args.only] if args.only else ['kestrix', 'lrzsz']
    data = os.urandom(args.size_mib * 1024 * 1024)
    print('Zmodem, unpaced socketpair, %d MiB random file' % args.size_mib)
    print('%-20s %8s %10s %10s %10s %10s' % ('Pairing', 'MB/s', 'send s/MB', 'recv s/MB',
                                              'send RSS', 'recv RSS'))
    for pair in pairs:
        r = run(args.build, pair, args.size_mib, data)
        if not r['ok']:
            print('%-20s FAILED' % label(pair))
            continue
        print('%-20s %8.1f %10.3f %10.3f %7.1f MB %7.1f MB' % (
            label(pair), r['mb_per_s'], r['sender']['cpu_s_per_mb'], r['receiver']['cpu_s_per_mb'],
            r['sender']['maxrss_kb'] / 1024, r['receiver']['maxrss_kb'] / 1024))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
