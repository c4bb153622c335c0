#!/usr/bin/env python3
"""The benchmark table: every protocol and direction, the program against
itself, against its real peers both ways, and the peers against each
other, over the null-modem cable, all measured in the same run.

For each pairing it measures
  - efficiency at 115200 bps: file bytes per second / 11520, on a clean
    line with no latency and with 100 ms of one-way latency;
  - throughput on the unpaced line (--bps max);
  - CPU seconds per MB and peak resident memory (getrusage maxrss) of the
    program, on the unpaced run.
Every run checks the received file and that both ends ended by
themselves reporting success; a run that did not is shown as failed
rather than timed.

    bench/run_table.py BUILD_DIR OUTPUT.md [JOBS [PROTOCOL]]

PROTOCOL limits the table to the rows whose protocol name holds it.
"""
import concurrent.futures
import datetime
import os
import platform
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

CLEAN_SIZE = 100_000       # bytes, at 115200 bps without latency
LATENCY_SIZE = 32_000      # bytes, at 115200 bps with 100 ms latency
FAST_SIZE = 1_000_000      # bytes, on the unpaced line
TEXT_SIZE = 32_000         # ASCII: text lines, paced by the sender after each line
LIMIT = 600                # seconds any one run may take

# How a run is started: the program ('K') or a peer command, for each end.
# {k} is the program with the line on standard input and output.
PEERS = {
    'sx': 'sx -q DATA.BIN', 'sx-k': 'sx -q -k DATA.BIN', 'rx': 'rx -q -c DATA.BIN',
    'sb': 'sb -q DATA.BIN', 'rb': 'rb -q',
    'sz': 'sz -q DATA.BIN', 'rz': 'rz -q',
    'kermit-s': 'kermit -Y -q -i -s DATA.BIN', 'kermit-r': 'kermit -Y -q -i -r',
    'gkermit-s': 'gkermit -q -i -s DATA.BIN', 'gkermit-r': 'gkermit -q -i -r',
}

# (protocol, switch, copy kind, [(sender, receiver)]), K = the program.
ROWS = [
    ('Xmodem CRC', '-X', 'fill128', [('K', 'K'), ('K', 'rx'), ('sx', 'K'), ('sx', 'rx')]),
    ('Xmodem-1K', '-XCRC', 'fill1024', [('K', 'K'), ('K', 'rx'), ('sx-k', 'K'), ('sx-k', 'rx')]),
    ('Xmodem-1K-G', '-X1K', 'fill1024', [('K', 'K')]),
    ('Ymodem', '-Y', 'exact', [('K', 'K'), ('K', 'rb'), ('sb', 'K'), ('sb', 'rb')]),
    ('Ymodem-G', '-YG', 'exact', [('K', 'K')]),
    ('Zmodem', '-Z', 'exact', [('K', 'K'), ('K', 'rz'), ('sz', 'K'), ('sz', 'rz')]),
    ('Kermit', '-K', 'exact', [('K', 'K'), ('K', 'kermit-r'), ('K', 'gkermit-r'),
                              ('kermit-s', 'K'), ('gkermit-s', 'K'),
                              ('kermit-s', 'gkermit-r'), ('gkermit-s', 'kermit-r')]),
    ('ASCII', '-A', 'ascii', [('K', 'K')]),
]

# Runs a command and writes the user and system CPU seconds and the peak
# resident kilobytes of its process tree to a file.
RUSAGE = ('import resource, subprocess, sys; r = subprocess.call(sys.argv[2:]); '
          'u = resource.getrusage(resource.RUSAGE_CHILDREN); '
          'open(sys.argv[1], "w").write("%f %f %d" % (u.ru_utime, u.ru_stime, u.ru_maxrss)); '
          'sys.exit(r)')


NOTES = """## Where the program is behind its peers, and why

- **Unpaced throughput** (every protocol): lrzsz hands the terminal
  large blocks; the program, keeping the PC design, moves every character
  through the registers of its emulated UART and its interrupt handler:
  about seven and a half register accesses a character, on the one main
  thread that also runs the protocol. The streaming protocols reach 2.7-6
  MB/s that way, a fifth to two fifths of sz to rz; the stop-and-wait ones
  are held back as much by the round trip per block as by the CPU. The
  emulated PC alone carries 11-17 MB/s one way (bench_pc_models), so the
  rest is the protocols' own work per character (checks, escaping, the
  port layer's rings).
- **Kermit with G-Kermit and 100 ms latency**: G-Kermit takes long
  packets but no window, so with the program each packet waits a round
  trip; C-Kermit and G-Kermit stream between themselves (no
  acknowledgements), which the program does not offer. With C-Kermit the
  program uses a window of 31 and keeps the line busy. With random data
  C-Kermit leaves control characters with the 8th bit unprefixed, about
  a tenth fewer characters than the program, which prefixes every control
  character, and G-Kermit, send.
- **Xmodem and Ymodem with latency** are stop-and-wait by design (one
  block per round trip); program and peers are alike there. The streaming
  forms (-X1K, -YG) are the answer on a long line.
- **ASCII** pauses 100 ms after each line it sends (the driver's pacing
  for hosts without flow control), so its rate is set by the number of
  lines, not by the line speed.
- A row marked *failed* did not deliver the file with both ends reporting
  success on their own (see the damage matrix and the tests for the
  cause).
"""


def sample(size, text):
    state, out = 12345, bytearray()
    for i in range(size):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        if text:
            out.append(13 if i % 80 == 79 else 10 if i % 80 == 78 else 32 + (state >> 16) % 95)
        else:
            out.append((state >> 16) & 0xFF)
    return bytes(out)


def name(end):
    return 'kestrix' if end == 'K' else end.split('-')[0]


def command(end, switch, sends, kestrix, usage):
    if end != 'K':
        return PEERS[end]
    line = '%s -P1 -D-@max %s %s -FDATA.BIN' % (shlex.quote(kestrix), switch, '-T' if sends else '-R')
    return 'python3 -c %s %s %s 2>kestrix.err' % (shlex.quote(RUSAGE), shlex.quote(usage), line)


def copy_ok(kind, sent, got):
    if got is None:
        return False
    if kind == 'exact':
        return got == sent
    if kind == 'ascii':
        return got == sent + b'\x1a'
    block = 128 if kind == 'fill128' else 1024
    pad = got[len(sent):]
    return got[:len(sent)] == sent and len(pad) < block and pad == b'\x1a' * len(pad)


def run_once(build, row, pair, bps, latency, size, text=None):
    protocol, switch, kind, _ = row
    sender, receiver = pair
    data = sample(size, kind == 'ascii' if text is None else text)
    work = tempfile.mkdtemp(prefix='kestrix-bench-')
    try:
        for side in ('from', 'to'):
            os.mkdir(os.path.join(work, side))
        with open(os.path.join(work, 'from', 'DATA.BIN'), 'wb') as f:
            f.write(data)
        kestrix = os.path.join(build, 'kestrix')
        a = 'cd %s && %s' % (shlex.quote(os.path.join(work, 'from')),
                             command(sender, switch, True, kestrix, os.path.join(work, 'send.usage')))
        b = 'cd %s && %s' % (shlex.quote(os.path.join(work, 'to')),
                             command(receiver, switch, False, kestrix, os.path.join(work, 'receive.usage')))
        args = [os.path.join(build, 'nullmodem'), '--bps', str(bps)]
        if latency:
            args += ['--latency-ms', str(latency)]
        args += ['--', a, '--', b]
        start = time.monotonic()
        try:
            cable = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   stdin=subprocess.DEVNULL, timeout=LIMIT, check=False)
        except subprocess.TimeoutExpired:
            return None
        # Both ends must have ended by themselves and said they succeeded:
        # a run that the cable hung up took its grace time, not the
        # transfer's.
        if cable.returncode != 0:
            return None
        for end, side in ((sender, 'from'), (receiver, 'to')):
            if end == 'K':
                with open(os.path.join(work, side, 'kestrix.err'), errors='replace') as f:
                    if 'complete' not in f.read():
                        return None
        seconds = time.monotonic() - start
        got = None
        for entry in os.listdir(os.path.join(work, 'to')):
            if entry.lower() == 'data.bin':
                with open(os.path.join(work, 'to', entry), 'rb') as f:
                    got = f.read()
        if not copy_ok(kind, data, got):
            return None
        usage = []
        for side in ('send', 'receive'):
            path = os.path.join(work, side + '.usage')
            if os.path.exists(path):
                user, system, rss = open(path).read().split()
                usage.append((float(user) + float(system), int(rss)))
        return {'seconds': seconds, 'size': size, 'usage': usage}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def measure(build, row, pair):
    kind = row[2]
    clean_size = TEXT_SIZE if kind == 'ascii' else CLEAN_SIZE
    latency_size = TEXT_SIZE if kind == 'ascii' else LATENCY_SIZE
    fast_size = TEXT_SIZE if kind == 'ascii' else FAST_SIZE
    return {
        'clean': run_once(build, row, pair, 115200, 0, clean_size),
        'latency': run_once(build, row, pair, 115200, 100, latency_size),
        'fast': run_once(build, row, pair, 'max', 0, fast_size),
    }


# Kermit's own cases: 100 KB of random data and of text lines at 115200
# bps, with no latency and with 100 ms, for every Kermit pairing.
KERMIT_SIZE = 100_000
KERMIT_CASES = [('random', False, 0), ('random', False, 100), ('text', True, 0), ('text', True, 100)]


def measure_kermit(build, row, pair):
    return [run_once(build, row, pair, 115200, latency, KERMIT_SIZE, text)
            for _, text, latency in KERMIT_CASES]


def efficiency(run):
    if run is None:
        return 'failed'
    return '%.0f%%' % (100.0 * run['size'] / run['seconds'] / 11520)


def throughput(run):
    if run is None:
        return 'failed'
    return '%.0f KB/s' % (run['size'] / run['seconds'] / 1000)


def cpu_and_memory(run):
    if run is None or not run['usage']:
        return '', ''
    cpu = sum(u[0] for u in run['usage']) / len(run['usage'])
    rss = max(u[1] for u in run['usage'])
    return '%.2f' % (cpu / (run['size'] / 1e6)), '%.1f MB' % (rss / 1024)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, output = os.path.abspath(sys.argv[1]), sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    only = sys.argv[4] if len(sys.argv) > 4 else ''
    work = [(row, pair) for row in ROWS if only in row[0] for pair in row[3]]
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda w: measure(build, *w), work))
    kermit = [(row, pair) for row, pair in work if row[0] == 'Kermit']
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        kermit_results = list(pool.map(lambda w: measure_kermit(build, *w), kermit))
    took = time.monotonic() - started

    lines = [
        '# Kestrix benchmark table',
        '',
        'Measured %s on %s (%s, %d cores, Linux %s), in %.0f minutes; %d pairings ran %d at a time.' % (
            datetime.date.today().isoformat(), platform.node() or 'this machine', cpu_model(),
            os.cpu_count(), platform.release(), took / 60, len(work), jobs),
        '',
        'Command: `./run-bench` (which runs `bench/run_table.py build-bench bench/RESULTS.md %d`). '
        'Each run is one file over `build-bench/nullmodem` in its command form, '
        '`nullmodem --bps B [--latency-ms 100] -- SENDER -- RECEIVER`, the program on each end as '
        '`kestrix -P1 -D-@max SWITCH -T|-R -FDATA.BIN`; the peers as listed below. '
        'Files: %d bytes (115200 bps), %d bytes (100 ms latency), %d bytes (unpaced); ASCII sends '
        '%d bytes of 80-character text lines in every run. Efficiency is file bytes per second '
        'divided by 11520 (115200 bps, 10 bits a character), timed from the start of both programs '
        'to the end of both, so it includes start-up and the closing exchange. CPU and memory are '
        'the program\'s (each kestrix end, averaged; the larger peak), on the unpaced run; on a '
        'machine shared with other work the CPU figures vary by up to a half from run to run.' % (
            jobs, CLEAN_SIZE, LATENCY_SIZE, FAST_SIZE, TEXT_SIZE),
        '',
        '| Protocol | Sender | Receiver | 115200, no latency | 115200, 100 ms | Unpaced | '
        'CPU s/MB | Peak memory |',
        '|---|---|---|---|---|---|---|---|',
    ]
    for (row, pair), r in zip(work, results):
        cpu, rss = cpu_and_memory(r['fast'])
        lines.append('| %s | %s | %s | %s | %s | %s | %s | %s |' % (
            row[0], name(pair[0]), name(pair[1]), efficiency(r['clean']), efficiency(r['latency']),
            throughput(r['fast']), cpu, rss))
    if kermit:
        lines += ['', '## Kermit: %d bytes of random data and of text at 115200 bps' % KERMIT_SIZE, '',
                  'Each pairing with its defaults (the program offers long packets of 4000 and a '
                  'window of 31; G-Kermit takes long packets without windows; C-Kermit and G-Kermit '
                  'stream between themselves), in the same run as the table above. Text is '
                  '80-character lines of printable characters.', '',
                  '| Sender | Receiver | ' + ' | '.join('%s, %d ms' % (k, m) for k, _, m in KERMIT_CASES) + ' |',
                  '|---|---|' + '---|' * len(KERMIT_CASES)]
        for (row, pair), runs in zip(kermit, kermit_results):
            lines.append('| %s | %s | %s |' % (name(pair[0]), name(pair[1]),
                                                 ' | '.join(efficiency(r) for r in runs)))
    lines += ['', 'Peer commands: ' + '; '.join('`%s`' % c for c in PEERS.values()) + '.', '',
              NOTES]
    with open(output, 'w') as f:
        f.write('\n'.join(lines))
    print('\n'.join(lines))


def cpu_model():
    try:
        for line in open('/proc/cpuinfo'):
            if line.startswith('model name'):
                return line.split(':', 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or 'unknown CPU'


if __name__ == '__main__':
    main()
