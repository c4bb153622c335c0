#!/usr/bin/env python3
"""The benchmark table: every protocol and direction, the program against
itself, against its real peers both ways, and the peers against each
other, over the null-modem cable, all measured in the same run.

For each pairing it measures
  - efficiency at 115200 bps: file bytes per second / 11520, on a clean
    line with no latency and with 100 ms of one-way latency;
  - throughput on the unpaced line (--bps max);
  - CPU seconds per MB of each end, the peers' too, at 115200 bps and on
    the unpaced run, and each end's peak resident memory: the program's
    own, as bench_own_usage reads them from wait4 for the process it
    starts.
Then Zmodem alone: throughput on a socket pair without the cable, the
efficiency under bit errors, the CPU of two ends that pace their own
pseudo-terminals and of a program that waits, and the goals beside the
figures.  Every run checks the received file and that both ends ended
by themselves reporting success; a run that did not is shown as failed
rather than timed.

    bench/run_table.py BUILD_DIR OUTPUT.md [JOBS [PROTOCOL]]

PROTOCOL limits the table to the rows whose protocol name holds it.
"""
import concurrent.futures
import datetime
import json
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
# A damaged line at 1e-4 brings a transfer down to a few per cent: 200 KiB
# at 3 % takes ten minutes.
DAMAGE_LIMIT = 1500
BUILD = 'build-bench'      # where the program, the cable and bench_own_usage are; set by main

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

# The BIOS clock's rate, and a 115200-bps line's characters a second.
TICKS_PER_SECOND = 1193182 / 65536
LINE_BYTES_PER_SECOND = 11520

# The protocols whose CPU at 115200 is held against a peer's, with the
# peers' sender and receiver.
CPU_GOAL_PEERS = (('Zmodem', 'sz', 'rz'), ('Xmodem-1K', 'sx-k', 'rx'), ('Ymodem', 'sb', 'rb'))

# Runs a command and writes the user and system CPU seconds, the peak
# resident kilobytes and the wake-ups of that process alone to a file
# (bench/own_usage.cpp, built beside the program).
TIME = 'bench_own_usage'


def timed(usage, line):
    return '%s %s %s' % (shlex.quote(os.path.join(BUILD, TIME)), shlex.quote(usage), line)


NOTES = """## Where the program is behind its peers, and why

- **Unpaced throughput** (every protocol): lrzsz hands the terminal
  large blocks; the program, keeping the PC design, moves every character
  through the registers of its emulated UART and its interrupt handler,
  on the one main thread that also runs the protocol: five register
  accesses for each character sent and two for each received, about 580
  and 410 instructions a character in all for Zmodem (callgrind), where
  sz and rz spend under a tenth of the program's CPU on the socket pair.
  The streaming protocols reach 3-9 MB/s that way, a fifth to three
  fifths of sz to rz; the stop-and-wait ones are held back as much by the
  round trip per block as by the CPU.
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


def command(end, switch, sends, kestrix, usage, line='-D-@max'):
    if end != 'K':
        return timed(usage, PEERS[end])
    program = '%s -P1 %s %s %s -FDATA.BIN' % (shlex.quote(kestrix), line, switch, '-T' if sends else '-R')
    return timed(usage, program) + ' 2>kestrix.err'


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


def run_once(build, row, pair, bps, latency, size, ber=None, seed=0, line='-D-@max', text=None, limit=LIMIT):
    protocol, switch, kind, _ = row
    sender, receiver = pair
    if ber is not None:
        data = random_bytes(size, seed)
    else:
        data = sample(size, kind == 'ascii' if text is None else text)
    work = tempfile.mkdtemp(prefix='kestrix-bench-')
    try:
        for side in ('from', 'to'):
            os.mkdir(os.path.join(work, side))
        with open(os.path.join(work, 'from', 'DATA.BIN'), 'wb') as f:
            f.write(data)
        kestrix = os.path.join(build, 'kestrix')
        a = 'cd %s && %s' % (shlex.quote(os.path.join(work, 'from')),
                             command(sender, switch, True, kestrix, os.path.join(work, 'send.usage'), line))
        b = 'cd %s && %s' % (shlex.quote(os.path.join(work, 'to')),
                             command(receiver, switch, False, kestrix, os.path.join(work, 'receive.usage'), line))
        args = [os.path.join(build, 'nullmodem'), '--bps', str(bps)]
        if latency:
            args += ['--latency-ms', str(latency)]
        if ber is not None:
            args += ['--ber', str(ber), '--seed', str(seed)]
        args += ['--', a, '--', b]
        start = time.monotonic()
        try:
            cable = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   stdin=subprocess.DEVNULL, timeout=limit, check=False)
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
        usage = [read_usage(os.path.join(work, side + '.usage')) for side in ('send', 'receive')]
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
    return [run_once(build, row, pair, 115200, latency, KERMIT_SIZE, text=text)
            for _, text, latency in KERMIT_CASES]


def line_share(run):
    """File bytes a second as a percentage of the line's characters a second."""
    return 100.0 * run['size'] / run['seconds'] / LINE_BYTES_PER_SECOND


def efficiency(run):
    if run is None:
        return 'failed'
    return '%.0f%%' % line_share(run)


def throughput(run):
    if run is None:
        return 'failed'
    return '%.0f KB/s' % (run['size'] / run['seconds'] / 1000)


def cpu(run):
    """Each end's CPU seconds per MB, sender / receiver."""
    if run is None:
        return ''
    return ' / '.join('%.2f' % (u[0] / (run['size'] / 1e6)) for u in run['usage'])


def memory(run):
    """Each end's peak resident memory, sender / receiver."""
    if run is None:
        return ''
    return ' / '.join('%.1f' % (u[1] / 1024) for u in run['usage'])


def random_bytes(size, seed):
    state, out = seed * 2654435761 + 1, bytearray()
    for _ in range(size):
        state = (state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        out.append(state >> 56)
    return bytes(out)


ZMODEM = next(row for row in ROWS if row[0] == 'Zmodem')
DAMAGE_SIZE = 200 * 1024   # bytes of random data under bit errors
DAMAGE_RATES = (1e-5, 1e-4)
DAMAGE_SEEDS = (1, 2, 3, 4, 5)
# The program on the cable's standard line, unpaced as in the table above,
# and paced by itself at the line's speed.
DAMAGE_LINES = ('-D-@max', '-D-@115200')
DAMAGE_PAIRS = [('sz', 'rz'), ('K', 'rz'), ('sz', 'K'), ('K', 'K')]
PACED_SIZE = 100_000       # bytes, two programs pacing their own terminals
SOCKET_RUNS = 3            # runs of each socket-pair pairing; the median is shown
IDLE_SECONDS = 10


def damage_runs(build, pool):
    work = []
    for rate in DAMAGE_RATES:
        for pair in DAMAGE_PAIRS:
            for line in (DAMAGE_LINES if 'K' in pair else DAMAGE_LINES[:1]):
                work.append((rate, pair, line))
    futures = {w: [pool.submit(run_once, build, ZMODEM, w[1], 115200, 0, DAMAGE_SIZE, w[0], seed, w[2],
                               limit=DAMAGE_LIMIT)
                   for seed in DAMAGE_SEEDS] for w in work}
    return {w: [f.result() for f in fs] for w, fs in futures.items()}


def damage_efficiency(runs):
    """Mean and lowest efficiency of the runs, or None if any failed."""
    if any(r is None for r in runs):
        return None
    figures = [line_share(r) for r in runs]
    return sum(figures) / len(figures), min(figures)


def on_socket_pair(build, pair):
    """The median (by throughput) of a few runs of bench/unpaced_socketpair.py,
    in a process of its own: it makes the process that runs it a
    subreaper."""
    here = os.path.dirname(os.path.abspath(__file__))
    code = ('import json, sys; sys.path.insert(0, %r); import unpaced_socketpair as u; '
            'print(json.dumps(u.run(%r, %r)))' % (here, build, pair))
    runs = []
    for _ in range(SOCKET_RUNS):
        out = subprocess.run([sys.executable, '-c', code], capture_output=True, text=True, timeout=LIMIT)
        result = json.loads(out.stdout) if out.returncode == 0 and out.stdout.strip() else None
        if result is None or not result['ok']:
            return None
        runs.append(result)
    return sorted(runs, key=lambda r: r['mb_per_s'])[len(runs) // 2]


def spawn_timed(usage, args, cwd):
    return subprocess.Popen([os.path.join(BUILD, TIME), usage] + args, cwd=cwd, start_new_session=True,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read_usage(path):
    """CPU seconds, peak resident kilobytes, wake-ups."""
    user, system, rss, wakes = open(path).read().split()[-4:]
    return float(user) + float(system), int(rss), int(wakes)


def on_own_terminals(build):
    """Zmodem between two programs that pace the cable's terminals
    themselves (-D<terminal>@115200): each end's share of a core, and the
    share of a program that only waits."""
    work = tempfile.mkdtemp(prefix='kestrix-bench-')
    kestrix = os.path.join(build, 'kestrix')
    links = [os.path.join(work, 'ttyA'), os.path.join(work, 'ttyB')]
    cable = subprocess.Popen([os.path.join(build, 'nullmodem'), '--bps', '115200'] + links,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        for _ in range(500):
            if all(os.path.exists(link) for link in links):
                break
            time.sleep(0.01)
        for side in ('from', 'to'):
            os.mkdir(os.path.join(work, side))
        with open(os.path.join(work, 'from', 'DATA.BIN'), 'wb') as f:
            f.write(random_bytes(PACED_SIZE, 9))
        start = time.monotonic()
        ends = [spawn_timed(os.path.join(work, 'receive.usage'),
                            [kestrix, '-P1', '-D%s@115200' % links[1], '-Z', '-R', '-F./'], os.path.join(work, 'to')),
                spawn_timed(os.path.join(work, 'send.usage'),
                            [kestrix, '-P1', '-D%s@115200' % links[0], '-Z', '-T', '-FDATA.BIN'],
                            os.path.join(work, 'from'))]
        for end in ends:
            end.wait(timeout=LIMIT)
        seconds = time.monotonic() - start
        with open(os.path.join(work, 'to', 'DATA.BIN'), 'rb') as f:
            whole = f.read() == random_bytes(PACED_SIZE, 9)
        paced = None
        if whole:
            paced = [read_usage(os.path.join(work, side + '.usage'))[0] / seconds * 100 for side in ('send', 'receive')]
        # A receiver that nobody sends to: it only waits, asking now and
        # then.
        waiter = spawn_timed(os.path.join(work, 'idle.usage'),
                             [kestrix, '-P1', '-D%s@115200' % links[1], '-Z', '-R', '-F./'], os.path.join(work, 'to'))
        time.sleep(IDLE_SECONDS)
        os.killpg(waiter.pid, 2)
        waiter.wait(timeout=30)
        used, _, wakes = read_usage(os.path.join(work, 'idle.usage'))
        idle = {'share': used / IDLE_SECONDS * 100, 'wakes': wakes / IDLE_SECONDS,
                'per_wake_us': used / max(wakes, 1) * 1e6}
        return paced, idle
    finally:
        os.killpg(cable.pid, 15)
        cable.wait()
        shutil.rmtree(work, ignore_errors=True)


def per_mb(run, end):
    return run['usage'][end][0] / (run['size'] / 1e6) if run else None


def ratio_line(goal, what, mine, theirs, most):
    if mine is None or theirs is None or theirs <= 0:
        return '| %s | %s | failed | |' % (goal, what)
    factor = mine / theirs
    return '| %s | %s | %.3f against %.3f s/MB: %.1f times | %s |' % (
        goal, what, mine, theirs, factor, 'met' if factor <= most else 'not met')


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    global BUILD
    build, output = os.path.abspath(sys.argv[1]), sys.argv[2]
    BUILD = build
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    only = sys.argv[4] if len(sys.argv) > 4 else ''
    work = [(row, pair) for row in ROWS if only in row[0] for pair in row[3]]
    zmodem = only in 'Zmodem'
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda w: measure(build, *w), work))
        damage = damage_runs(build, pool) if zmodem else {}
        kermit = [(row, pair) for row, pair in work if row[0] == 'Kermit']
        kermit_results = list(pool.map(lambda w: measure_kermit(build, *w), kermit))
    paced, idle = on_own_terminals(build) if zmodem else (None, None)
    sockets = {pair: on_socket_pair(build, pair) for pair in ('kestrix', 'lrzsz')} if zmodem else {}
    took = time.monotonic() - started
    by_pair = {(row[0], pair): r for (row, pair), r in zip(work, results)}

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
        'to the end of both, so it includes start-up and the closing exchange. CPU is each end\'s '
        'own (user and system seconds per MB of the file, sender / receiver, peers included) and '
        'peak memory each end\'s own resident peak in MB, both from wait4 (`bench_own_usage`); on a '
        'machine shared with other work the CPU figures vary by up to a half from run to run.' % (
            jobs, CLEAN_SIZE, LATENCY_SIZE, FAST_SIZE, TEXT_SIZE),
        '',
        '| Protocol | Sender | Receiver | 115200, no latency | 115200, 100 ms | Unpaced | '
        'CPU s/MB at 115200 | CPU s/MB unpaced | Peak memory MB |',
        '|---|---|---|---|---|---|---|---|---|',
    ]
    for (row, pair), r in zip(work, results):
        lines.append('| %s | %s | %s | %s | %s | %s | %s | %s | %s |' % (
            row[0], name(pair[0]), name(pair[1]), efficiency(r['clean']), efficiency(r['latency']),
            throughput(r['fast']), cpu(r['clean']), cpu(r['fast']), memory(r['fast'])))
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
    lines += ['', 'Peer commands: ' + '; '.join('`%s`' % c for c in PEERS.values()) + '.', '']

    if zmodem:
        lines += zmodem_sections(by_pair, damage, paced, idle, sockets)
    lines += [NOTES]
    with open(output, 'w') as f:
        f.write('\n'.join(lines))
    print('\n'.join(lines))


def zmodem_sections(by_pair, damage, paced, idle, sockets):
    lines = ['## Zmodem unpaced on a socket pair', '',
             '20 MiB of random data, each end on one end of a socket pair as its standard input and output '
             '(`bench/unpaced_socketpair.py`), nothing else moving the bytes: the emulated PC at its limit. '
             'The median of %d runs; CPU and peak memory each end\'s own, from wait4.' % SOCKET_RUNS, '',
             '| Sender | Receiver | Throughput | CPU s/MB (sender / receiver) | Peak memory MB |', '|---|---|---|---|---|']
    for pair, who in (('kestrix', ('kestrix', 'kestrix')), ('lrzsz', ('sz', 'rz'))):
        r = sockets.get(pair)
        if r is None:
            lines.append('| %s | %s | failed | | |' % who)
            continue
        lines.append('| %s | %s | %.1f MB/s | %.3f / %.3f | %.1f / %.1f |' % (
            who[0], who[1], r['mb_per_s'], r['sender']['cpu_s_per_mb'], r['receiver']['cpu_s_per_mb'],
            r['sender']['maxrss_kb'] / 1024, r['receiver']['maxrss_kb'] / 1024))
    lines += ['', '## Zmodem under bit errors', '',
             '%d bytes of random data at 115200 bps, the cable flipping each data bit with the rate given '
             '(`--ber`), seeds %s; mean efficiency (lowest) over the seeds, every file checked, each run given '
             'up to %d seconds. The program '
             'runs on the cable\'s standard line unpaced (`-D-@max`, as in the table above: the line\'s '
             'speed unknown to it) and paced by itself (`-D-@115200`).' % (
                 DAMAGE_SIZE, ', '.join(map(str, DAMAGE_SEEDS)), DAMAGE_LIMIT), '',
             '| Bit-error rate | Sender | Receiver | Program\'s line | Efficiency |', '|---|---|---|---|---|']
    for (rate, pair, line), runs in damage.items():
        figure = damage_efficiency(runs)
        shown = 'failed' if figure is None else '%.0f%% (%.0f%%)' % figure
        lines.append('| %g | %s | %s | %s | %s |' % (rate, name(pair[0]), name(pair[1]),
                                                    line if 'K' in pair else '', shown))
    lines += wake_section(by_pair, idle)
    lines += ['', '## Goals', '',
              'Each figure beside the goal it is held to, from the runs above.', '',
              '| Goal | Case | Figure | |', '|---|---|---|---|']
    for protocol, sender, receiver in CPU_GOAL_PEERS:
        peers = by_pair.get((protocol, (sender, receiver)), {}).get('clean')
        mine_r = by_pair.get((protocol, (sender, 'K')), {}).get('clean')
        mine_s = by_pair.get((protocol, ('K', receiver)), {}).get('clean')
        lines.append(ratio_line('receiver CPU at 115200 at most 1.5 times the peer\'s', '%s %s' % (
            protocol, name(receiver)), per_mb(mine_r, 1), per_mb(peers, 1), 1.5))
        lines.append(ratio_line('sender CPU at 115200 at most 2 times the peer\'s', '%s %s' % (
            protocol, name(sender)), per_mb(mine_s, 0), per_mb(peers, 0), 2.0))
    peers = by_pair.get(('Kermit', ('kermit-s', 'gkermit-r')), {}).get('clean')
    peers_r = by_pair.get(('Kermit', ('gkermit-s', 'kermit-r')), {}).get('clean')
    mine_s = by_pair.get(('Kermit', ('K', 'gkermit-r')), {}).get('clean')
    mine_r = by_pair.get(('Kermit', ('gkermit-s', 'K')), {}).get('clean')
    lines.append(ratio_line('Kermit sender CPU at most 2 times C-Kermit\'s', 'Kermit sender',
                            per_mb(mine_s, 0), per_mb(peers, 0), 2.0))
    lines.append(ratio_line('Kermit receiver CPU at most 2 times C-Kermit\'s', 'Kermit receiver',
                            per_mb(mine_r, 1), per_mb(peers_r, 1), 2.0))
    if paced:
        lines.append('| a self-paced terminal at most 5 %% of a core per end | Zmodem %d bytes, '
                     '`-D<terminal>@115200` both ends | sender %.1f %%, receiver %.1f %% | %s |' % (
                         PACED_SIZE, paced[0], paced[1], 'met' if max(paced) <= 5 else 'not met'))
    else:
        lines.append('| a self-paced terminal at most 5 % of a core per end | | failed | |')
    if idle is not None:
        lines.append('| idle wait under 1 %% of a core | a receiver nobody sends to, %d s | %.2f %% | %s |' % (
            IDLE_SECONDS, idle['share'], 'met' if idle['share'] < 1 else 'not met'))
    for rate in DAMAGE_RATES:
        peers = damage_efficiency(damage.get((rate, ('sz', 'rz'), DAMAGE_LINES[0]), [None]))
        for pair in (('K', 'rz'), ('K', 'K')):
            for line in DAMAGE_LINES:
                mine = damage_efficiency(damage.get((rate, pair, line), [None]))
                if mine is None or peers is None:
                    lines.append('| at least sz to rz under bit errors | %g, %s to %s, %s | failed | |' % (
                        rate, name(pair[0]), name(pair[1]), line))
                    continue
                lines.append('| at least sz to rz under bit errors | %g, %s to %s, %s | %.0f %% against %.0f %% | %s |' % (
                    rate, name(pair[0]), name(pair[1]), line, mine[0], peers[0],
                    'met' if mine[0] >= peers[0] else 'not met'))
    mine = sockets.get('kestrix')
    if mine is None:
        lines.append('| unpaced on a socket pair at least 20 MB/s, each end at most 0.05 s/MB | | failed | |')
    else:
        most = max(mine['sender']['cpu_s_per_mb'], mine['receiver']['cpu_s_per_mb'])
        lines.append('| unpaced on a socket pair at least 20 MB/s, each end at most 0.05 s/MB | kestrix to kestrix '
                     '| %.1f MB/s, %.3f / %.3f s/MB | %s |' % (
                         mine['mb_per_s'], mine['sender']['cpu_s_per_mb'], mine['receiver']['cpu_s_per_mb'],
                         'met' if mine['mb_per_s'] >= 20 and most <= 0.05 else 'not met'))
    lines.append('')
    return lines


def wake_section(by_pair, idle):
    """How often each sender at 115200 woke, beside the cost of one
    wake-up on this machine: a program that only waits wakes once a BIOS
    tick, as the waiting loops watch the tick count."""
    if idle is None:
        return []
    floor = TICKS_PER_SECOND * idle['per_wake_us'] / 1e6 / (LINE_BYTES_PER_SECOND / 1e6)
    lines = ['', '## Wake-ups at 115200', '',
             'Voluntary context switches of each sender in the 115200-bps runs of the table above, a '
             'second, from wait4. The program that only waits (the idle goal below) woke %.1f times a '
             'second and used %.0f microseconds of CPU a wake-up: at that cost the %.1f ticks a second '
             'alone come to %.2f s/MB at 115200.' % (idle['wakes'], idle['per_wake_us'], TICKS_PER_SECOND,
                                                     floor), '',
             '| Protocol | Sender | Receiver | Sender wake-ups a second | Sender CPU s/MB |', '|---|---|---|---|---|']
    for protocol, sender, receiver in CPU_GOAL_PEERS:
        for pair in (('K', receiver), (sender, receiver)):
            run = by_pair.get((protocol, pair), {}).get('clean')
            if run is None:
                lines.append('| %s | %s | %s | failed | |' % (protocol, name(pair[0]), name(pair[1])))
                continue
            lines.append('| %s | %s | %s | %.1f | %.3f |' % (protocol, name(pair[0]), name(pair[1]),
                                                             run['usage'][0][2] / run['seconds'], per_mb(run, 0)))
    return lines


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
