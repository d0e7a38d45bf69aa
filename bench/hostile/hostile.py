#!/usr/bin/env python3
"""The program tried as a hostile peer on the LAN would, with the figures of
each abuse side by side with their targets.

    hostile.py BUILD [BASELINE_BUILD]

BUILD (and BASELINE_BUILD, an older build to compare with) hold
tools/httpserve/httpserve, bench/hostile/hostile_target, hostile_client and
lumavane. The hostile peers (tools/updatesim, tools/tvsim) are BUILD's for both
sides. Every case starts a fresh server process, so peak memory is that
case's own; a case runs ROUNDS times (default 3) and the median counts. Run
it inside a private network namespace (bench/hostile/run does): everything
goes to 127.0.0.1, the update server to port 80.
"""
import base64
import json
import os
import random
import resource
import shutil
import struct
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import images  # noqa: E402

MiB = 1024 * 1024
HZ = os.sysconf('SC_CLK_TCK')
ROUNDS = int(os.environ.get('ROUNDS', '3'))


# ---------------------------------------------------------------- processes

def status_kib(pid, key):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith(key + ':'):
                return int(line.split()[1])
    return 0


def rss_mib(pid):
    return status_kib(pid, 'VmRSS') / 1024


def hwm_mib(pid):
    return status_kib(pid, 'VmHWM') / 1024


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / HZ


def free_port(kind=socket.SOCK_STREAM):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_line(proc, prefix, timeout):
    """The first line of proc's output that starts with prefix, or None."""
    end = time.time() + timeout
    while time.time() < end:
        r, _, _ = select.select([proc.stdout], [], [], max(0, end - time.time()))
        if not r:
            break
        line = proc.stdout.readline()
        if not line:
            break
        if isinstance(line, bytes):
            line = line.decode(errors='replace')
        if line.startswith(prefix):
            return line
    return None


class Server:
    """httpserve sharing a folder, or hostile_target with all three ports."""

    def __init__(self, build, folder, target=False, nofile=None, extra=(), debug=False):
        self.ports = {}
        if target:
            self.ports = {'udp': free_port(socket.SOCK_DGRAM), 'command': free_port(),
                          'http': free_port()}
            cmd = [os.path.join(build, 'bench/hostile/hostile_target'),
                   '--udp', str(self.ports['udp']), '--command', str(self.ports['command']),
                   '--http', str(self.ports['http'])] + list(extra) + [folder]
        else:
            cmd = [os.path.join(build, 'tools/httpserve/httpserve'), '--address', '127.0.0.1',
                   '--port', '0', folder]

        def limit():
            if nofile:
                resource.setrlimit(resource.RLIMIT_NOFILE, (nofile, nofile))
        # debug: the program's own logging, as it runs for users (debug lines on).
        env = dict(os.environ, QT_QPA_PLATFORM='offscreen',
                   QT_LOGGING_RULES='qt.*=false' if debug else '*.debug=false')
        # Unbuffered: a buffered readline takes several lines from the pipe
        # at once, and select() then waits for lines that have already come.
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, preexec_fn=limit, bufsize=0)
        self.pid = self.proc.pid
        line = self.proc.stdout.readline().decode(errors='replace')
        if target:
            if not line.startswith('ready'):
                raise RuntimeError('hostile_target did not start: ' + line)
        else:
            if not line.startswith('listening on'):
                raise RuntimeError('httpserve did not start: ' + line)
            self.ports['http'] = int(line.split()[2])
        self.stderr_lines = []
        threading.Thread(target=self._drain_stderr, daemon=True).start()
        time.sleep(0.3)  # let start-up allocations settle before the baseline
        self.base = rss_mib(self.pid)

    def _drain_stderr(self):
        for line in self.proc.stderr:
            self.stderr_lines.append(line.decode(errors='replace'))

    @property
    def http(self):
        return self.ports['http']

    def wait_line(self, prefix, timeout):
        return read_line(self.proc, prefix, timeout)

    def send(self, line):
        self.proc.stdin.write((line + '\n').encode())

    def rss(self):
        return rss_mib(self.pid) - self.base

    def growth(self):
        return hwm_mib(self.pid) - self.base

    def stop(self):
        self.proc.kill()
        self.proc.wait()


# ---------------------------------------------------------------- HTTP client

def request(port, raw, timeout=10.0, want_close=False):
    """Sends raw bytes; answers (status, headers, body length, seconds, closed)
    for the first answer. closed: the server closed the connection after it."""
    t0 = time.time()
    s = socket.create_connection(('127.0.0.1', port), timeout=timeout)
    try:
        s.sendall(raw)
        data = b''
        while b'\r\n\r\n' not in data:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        if b'\r\n\r\n' not in data:
            return None, {}, 0, time.time() - t0, True
        head, body = data.split(b'\r\n\r\n', 1)
        lines = head.decode('latin-1').split('\r\n')
        parts = lines[0].split(' ')
        status = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None
        headers = {}
        for line in lines[1:]:
            k, _, v = line.partition(':')
            headers[k.strip().lower()] = v.strip()
        length = headers.get('content-length')
        expected = int(length) if length and length.lstrip('-').isdigit() else None
        head_only = raw.startswith(b'HEAD')
        got = len(body)
        closed = False
        while not head_only and (expected is None or got < expected):
            chunk = s.recv(1 << 20)
            if not chunk:
                closed = True
                break
            got += len(chunk)
        seconds = time.time() - t0
        if want_close and not closed:
            s.settimeout(2.0)
            try:
                closed = s.recv(1) == b''
            except socket.timeout:
                closed = False
        return status, headers, got, seconds, closed
    finally:
        s.close()


def get(port, path, extra=b'', timeout=10.0):
    return request(port, b'GET ' + path.encode() + b' HTTP/1.1\r\nHost: 127.0.0.1\r\n' + extra +
                   b'\r\n', timeout=timeout)


class Prober:
    """A small GET every 50 ms from a process of its own; answers the
    latencies (seconds) once stopped."""

    def __init__(self, port, path):
        self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), '--probe',
                                      str(port), path], stdout=subprocess.PIPE, text=True)

    def stop(self):
        self.proc.terminate()
        out, _ = self.proc.communicate()
        return [float(x) for x in out.split()]


def probe_main(port, path):
    import signal
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    lat = []
    while not stop:
        try:
            lat.append(get(port, path, timeout=60)[3])
        except OSError:
            lat.append(30.0)
        time.sleep(0.05)
    print(' '.join('%.4f' % x for x in lat), flush=True)


def pct(values, p):
    if not values:
        return float('nan')
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


# ---------------------------------------------------------------- cases

def case_pipelining(build, w):
    srv = Server(build, w.data)
    try:
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect(('127.0.0.1', srv.http))
        req = b'GET ' + w.f4m.encode() + b' HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'
        s.sendall(req * 120)
        peak = 0
        end = time.time() + 3
        while time.time() < end:
            peak = max(peak, srv.growth())
            time.sleep(0.1)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b'\1\0\0\0\0\0\0\0')
        s.close()
        return {'1 pipelined: RSS growth MiB': peak}
    finally:
        srv.stop()


def case_transfers(build, w):
    srv = Server(build, w.data)
    prober = None
    try:
        size = os.path.getsize(w.big)
        span = 32 * MiB
        socks = {}
        for i in range(200):
            s = socket.create_connection(('127.0.0.1', srv.http))
            first = (i * 5 * MiB) % (size - span)
            s.sendall(b'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=%d-%d\r\n\r\n' %
                      (w.big.encode(), first, first + span - 1))
            s.setblocking(False)
            socks[s.fileno()] = [s, 0]
        time.sleep(0.2)
        prober = Prober(srv.http, w.small)
        poller = select.epoll()
        for fd in socks:
            poller.register(fd, select.EPOLLIN)
        end = time.time() + 12
        open_count = len(socks)
        while open_count and time.time() < end:
            for fd, _ in poller.poll(0.5):
                s, got = socks[fd]
                try:
                    chunk = s.recv(1 << 18)
                except BlockingIOError:
                    continue
                except OSError:
                    chunk = b''
                socks[fd][1] += len(chunk)
                if not chunk or socks[fd][1] >= span + 100:
                    if socks[fd][1] >= span or not chunk:
                        poller.unregister(fd)
                        open_count -= 1
        lat = prober.stop()
        prober = None
        growth = srv.growth()
        for s, _ in socks.values():
            s.close()
        delivered = sum(got for _, got in socks.values()) / MiB
        return {'2 200 transfers: peak RSS growth MiB': growth,
                '2 200 transfers: MiB delivered (of 6400)': delivered,
                '3 small GET during them: p50 ms': pct(lat, 50) * 1000,
                '3 small GET during them: p95 ms': pct(lat, 95) * 1000,
                '3 small GET during them: max ms': max(lat) * 1000 if lat else float('nan')}
    finally:
        if prober:
            prober.stop()
        srv.stop()


def case_descriptors(build, w):
    srv = Server(build, w.data, nofile=48)
    try:
        idle = []
        for _ in range(60):
            idle.append(socket.create_connection(('127.0.0.1', srv.http)))
        time.sleep(0.5)
        c0, t0 = cpu_seconds(srv.pid), time.time()
        time.sleep(2.0)
        cpu = (cpu_seconds(srv.pid) - c0) / (time.time() - t0) * 100
        for s in idle:
            s.close()
        served = 0
        try:
            status = request(srv.http, b'GET ' + w.small.encode() +
                             b' HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n', timeout=5)[0]
            served = 1 if status == 200 else 0
        except OSError:
            served = 0
        return {'4 at the descriptor limit: CPU %': cpu,
                '4 served again once descriptors free (1 yes)': served}
    finally:
        srv.stop()


def case_http_details(build, w):
    srv = Server(build, w.data)
    try:
        small = w.small.encode()
        size = os.path.getsize(w.small)
        right = 0
        st, h, n, _, _ = request(srv.http, b'GET ' + small +
                                 b' HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: items=0-9\r\n\r\n')
        right += st == 200 and n == size
        st, h, n, _, _ = request(srv.http, b'GET ' + small +
                                 b' HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Empty:\r\nRange: bytes=0-3\r\n\r\n')
        right += st == 206 and n == 4
        st, h, n, _, closed = request(srv.http, b'GET ' + small +
                                      b' HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n',
                                      want_close=True)
        right += st == 200 and closed
        st, h, n, _, _ = request(srv.http, b'POST ' + small +
                                 b' HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n', timeout=3)
        right += st == 405 and h.get('allow') == 'GET, HEAD'
        try:
            st = request(srv.http, b'GET ' + small + b'\r\n', timeout=3)[0]
        except OSError:
            st = None
        right += st == 400
        return {'5 HTTP details right (of 5)': right}
    finally:
        srv.stop()


def case_udf_lengths(build, w):
    srv = Server(build, w.data)
    try:
        out = {}
        for name, cover in (('HUGE.M2TS', 2048), ('BEYOND.M2TS', 4096)):
            try:
                st, h, n, _, _ = get(srv.http, w.badlen + '/' + name)
            except OSError:
                st, h, n = None, {}, 0
            length = h.get('content-length', '')
            # Sound: a 404, or a length within what the extents cover.
            ok = st == 404 or (length.isdigit() and int(length) <= cover and n == int(length))
            out['6 %s: status' % name] = st if st else float('nan')
            out['6 %s: Content-Length' % name] = (int(length) if length.lstrip('-').isdigit()
                                                   else float('nan'))
            out['6 %s answered soundly (1 yes)' % name] = 1 if ok else 0
        return out
    finally:
        srv.stop()


def case_image_work(build, w):
    out = {}
    srv = Server(build, w.data)
    try:
        prober = Prober(srv.http, '/')
        time.sleep(0.2)
        t = get(srv.http, w.loop)[3]
        deep = w.loop + '/d080000' * 20 + '/x'
        t2 = request(srv.http, b'GET ' + deep.encode() + b' HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n',
                     timeout=120)[3]
        time.sleep(0.2)
        lat = prober.stop()
        out['7 UDF loop: listing s'] = t
        out['7 UDF loop: deep path s'] = t2
        out['7 UDF loop: GET / meanwhile, max ms'] = max(lat) * 1000 if lat else float('nan')
    finally:
        srv.stop()
    srv = Server(build, w.data)
    try:
        st, h, n, t, _ = get(srv.http, w.bigiso)
        out['7 ISO 360,000 entries: page s'] = t
        out['7 ISO 360,000 entries: page MB'] = n / 1e6
        out['7 ISO 360,000 entries: peak RSS growth MiB'] = srv.growth()
    finally:
        srv.stop()
    return out


def command_socket(srv):
    s = socket.create_connection(('127.0.0.1', srv.ports['command']))
    time.sleep(0.2)
    return s


def packet(body):
    return b'PKG/\0\0\0\0' + len(body).to_bytes(4, 'big') + body


def case_packet_length(build, w):
    out = {}
    srv = Server(build, w.data, target=True)
    try:
        s = command_socket(srv)
        s.sendall(b'PKG/\0\0\0\0' + (1 << 30).to_bytes(4, 'big'))
        junk = b'\x5a' * MiB
        peak = 0
        for i in range(1024):
            s.sendall(junk)
            if i % 64 == 0:
                peak = max(peak, srv.growth())
        # The stream goes on in step after the junk: a screenshot reply marks it.
        s.sendall(packet(b'{"type":2,"cmd":202,"data":"x"}/end'))
        srv.wait_line('image', 60)
        peak = max(peak, srv.growth())
        s.close()
        time.sleep(1.0)
        out['8 1 GiB behind a 1 GiB header: peak RSS growth MiB'] = peak
        out['8 ... RSS held after the TV left MiB'] = rss_mib(srv.pid) - srv.base
        # A large but legitimate message, then quiet.
        s = command_socket(srv)
        image = b'A' * (48 * MiB)
        s.sendall(packet(b'{"type":2,"cmd":202,"data":"' + image + b'"}/end'))
        srv.wait_line('image', 60)
        time.sleep(0.5)
        out['8 RSS held after a 48 MiB message MiB'] = rss_mib(srv.pid) - srv.base
        s.close()
    finally:
        srv.stop()
    return out


def file_list(n):
    rows = ','.join('{"name":"file%06d.mkv","type":"file","modifed":"2024-01-01 10:00",'
                    '"size":%d}' % (i, i * 1000) for i in range(n))
    return packet(b'{"type":1,"cmd":109,"data":[' + rows.encode() + b']}/end')


def app_list(n):
    rows = ','.join('{"name":"App %06d","version":"1.0.%d","size":"12M","package":'
                    '"com.example.app%06d","remove":"1","update":"0"}' % (i, i, i)
                    for i in range(n))
    return packet(b'{"type":1,"cmd":113,"data":[' + rows.encode() + b']}/end')


def case_unsolicited_lists(build, w):
    srv = Server(build, w.data, target=True)
    try:
        s = command_socket(srv)
        files, apps = file_list(20000), app_list(20000)
        marker = 0

        def settle():
            nonlocal marker
            marker += 1
            s.sendall(packet(b'{"type":2,"cmd":202,"data":"x"}/end'))
            srv.wait_line('image', 120)
        for _ in range(3):
            s.sendall(files + apps)
        settle()
        before = rss_mib(srv.pid)
        for _ in range(40):
            s.sendall(files)
            s.sendall(apps)
        settle()
        after = rss_mib(srv.pid)
        s.close()
        return {'9 40 file + 40 app list replies: RSS growth MiB': after - before}
    finally:
        srv.stop()


def case_udp_flood(build, w):
    srv = Server(build, w.data, target=True)
    prober = None
    try:
        prober = Prober(srv.http, w.small)
        time.sleep(0.3)
        u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        t0 = time.time()
        for i in range(3000):
            u.sendto(b'lumavane:tv:%012x:Flood TV %d:10' % (i, i), ('127.0.0.1', srv.ports['udp']))
            if i % 10 == 9:
                # 3,000 datagrams in about 0.3 s.
                delay = t0 + (i + 1) * 0.0001 - time.time()
                if delay > 0:
                    time.sleep(delay)
        # Until the loop answers a GET again, then a little more.
        get(srv.http, w.small, timeout=120)
        time.sleep(0.5)
        lat = prober.stop()
        prober = None
        return {'10 UDP flood: small GET p95 ms': pct(lat, 95) * 1000,
                '10 UDP flood: small GET max ms': max(lat) * 1000 if lat else float('nan'),
                '10 UDP flood: peak RSS growth MiB': srv.growth()}
    finally:
        if prober:
            prober.stop()
        srv.stop()


# ---------------------------------------------------------------- clients of hostile peers

class Client:
    """hostile_client: a client of a hostile peer beside the file server."""

    def __init__(self, build, args, share):
        env = dict(os.environ, QT_LOGGING_RULES='*.debug=false')
        self.proc = subprocess.Popen([os.path.join(build, 'bench/hostile/hostile_client')] +
                                     args + [share], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=env, text=True)
        self.pid = self.proc.pid
        line = self.proc.stdout.readline()
        if not line.startswith('listening on'):
            raise RuntimeError('hostile_client did not start: ' + line)
        self.http = int(line.split()[2])
        time.sleep(0.3)  # let start-up allocations settle before the baseline
        self.base = rss_mib(self.pid)
        self.prober = Prober(self.http, '/')
        # The work starts once the prober is under way.
        time.sleep(0.5)
        self.proc.stdin.write('go\n')
        self.proc.stdin.flush()

    def wait(self, prefix, timeout):
        """The first line with prefix as a dict of its key value pairs, or None."""
        line = read_line(self.proc, prefix, timeout)
        if not line:
            return None
        words = line.split()
        fields = {words[i]: words[i + 1] for i in range(1, len(words) - 1, 2)}
        fields['peak'] = hwm_mib(self.pid) - self.base
        fields['line'] = line
        return fields

    def stop(self):
        """The latencies of the small GETs made meanwhile (seconds)."""
        lat = self.prober.stop()
        self.proc.kill()
        self.proc.wait()
        return lat


class Peer:
    """A stand-in peer of BUILD's tools (updatesim, tvsim, storesim) that prints
    JSON events; the events after "started" are collected as they come."""

    def __init__(self, program, args):
        self.proc = subprocess.Popen([program] + args, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if '"started"' not in line:
            raise RuntimeError('%s did not start: %s' % (program, line))
        self.started = json.loads(line)
        self.events = []
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        for line in self.proc.stdout:
            try:
                self.events.append(json.loads(line))
            except ValueError:
                pass

    def count(self, event):
        return sum(1 for e in list(self.events) if e.get('event') == event)

    def stop(self):
        self.proc.kill()
        self.proc.wait()


def peer_build(w):
    return w.peers


def update_run(build, w, root, timeout, extra=()):
    data = tempfile.mkdtemp(dir=w.root)
    sim = Peer(os.path.join(peer_build(w), 'tools/updatesim/updatesim'),
               ['--root', root, '--listen', '127.0.0.1', '--port', '80'] + list(extra))
    client = None
    try:
        client = Client(build, ['update', '127.0.0.1', data], w.data)
        t0 = time.time()
        got = client.wait('notice', timeout)
        seconds = time.time() - t0 if got else float('nan')
        peak = got['peak'] if got else hwm_mib(client.pid) - client.base
        lat = client.stop()
        client = None
        left = len(os.listdir(data))
        return got, peak, seconds, lat, left
    finally:
        if client:
            client.stop()
        sim.stop()
        shutil.rmtree(data, ignore_errors=True)


def update_root(w, name, text, updater_size=None):
    root = os.path.join(w.root, name)
    if not os.path.isdir(root):
        os.makedirs(root)
        with open(os.path.join(root, 'update.txt'), 'wb') as f:
            if callable(text):
                text(f)
            else:
                f.write(text)
        with open(os.path.join(root, 'lumavane_up'), 'wb') as f:
            if updater_size:
                f.truncate(updater_size)
            else:
                f.write(b'#!/bin/sh\nexit 0\n')
        with open(os.path.join(root, 'lumavane_up.sig'), 'wb') as f:
            f.write(b'\x01' * 64)
    return root


NEWER = b'[lumavane]\nrecent_ver=4000000000\n'


def huge_text(f):
    f.write(b'[lumavane]\n')
    line = b'# ' + b'padding ' * 12 + b'\n'
    for _ in range(256 * MiB // len(line)):
        f.write(line)


def case_update_text(build, w):
    out = {}
    _, benign, _, _, _ = update_run(build, w, update_root(w, 'upd-benign', b'[lumavane]\nrecent_ver=1\n'), 30)
    got, peak, seconds, lat, left = update_run(build, w, update_root(w, 'upd-huge', huge_text), 120)
    out['11 256 MiB update.txt: RSS growth over a benign check MiB'] = peak - benign
    out['11 ... small GET meanwhile, max ms'] = max(lat) * 1000 if lat else float('nan')
    out['11 ... seconds to the message'] = seconds
    out['11 ... files left in the data folder'] = left
    got, _, _, _, left = update_run(build, w, update_root(w, 'upd-nosection', b'[other]\nrecent_ver=4000000000\n'), 15)
    out['11 update.txt without the section: message shown (1 yes)'] = 1 if got else 0
    return out


def case_updater(build, w):
    out = {}
    _, benign, _, _, _ = update_run(build, w, update_root(w, 'upd-small', NEWER), 30)
    got, peak, seconds, lat, left = update_run(build, w, update_root(w, 'upd-2g', NEWER, 2048 * MiB), 300)
    out['12 2 GiB updater: RSS growth over a small one MiB'] = peak - benign
    out['12 ... small GET meanwhile, max ms'] = max(lat) * 1000 if lat else float('nan')
    out['12 ... seconds to the message'] = seconds
    out['12 ... files left in the data folder'] = left
    return out


def export_run(build, w, redirect):
    dest = tempfile.mkdtemp(dir=w.root)
    port = free_port()
    tv = Peer(os.path.join(peer_build(w), 'tools/tvsim/tvsim'),
              ['--udp-port', '0', '--root', w.data, '--http-port', str(port),
               '--http-redirect-to', redirect])
    client = None
    try:
        client = Client(build, ['export', str(port), dest], w.data)
        got = client.wait('done', 60)
        client.stop()
        client = None
        files = os.listdir(dest)
        copied = 0
        if 'a.bin' in files:
            with open(os.path.join(dest, 'a.bin'), 'rb') as f:
                copied = 1 if f.read() == w.secret_bytes else 0
        return got, copied
    finally:
        if client:
            client.stop()
        tv.stop()
        shutil.rmtree(dest, ignore_errors=True)


def case_export_redirects(build, w):
    got, copied = export_run(build, w, 'file://' + w.secret)
    out = {'13 redirect to file://: local file copied into the export (1 yes)': copied,
           '13 ... questions asked': int(got['questions']) if got else float('nan')}
    got, _ = export_run(build, w, '/again{path}')
    out['13 redirect loop: questions asked (yes to each, 50 at most)'] = (
        int(got['questions']) if got else float('nan'))
    return out


def walk_run(build, w, width, depth):
    dest = tempfile.mkdtemp(dir=w.root)
    client = Client(build, ['walk', str(width), str(depth), dest], w.data)
    try:
        got = client.wait('done', 120)
        lat = client.stop()
        made = sum(len(dirs) for _, dirs, _ in os.walk(dest))
        return got, lat, made
    finally:
        if client.proc.poll() is None:
            client.stop()
        shutil.rmtree(dest, ignore_errors=True)


def case_folder_walks(build, w):
    out = {}
    got, lat, made = walk_run(build, w, 100, 16)
    out['14 100 folders in every folder: listings asked'] = int(got['listings']) if got else float('nan')
    out['14 ... RSS growth MiB'] = got['peak'] if got else float('nan')
    out['14 ... small GET meanwhile, max ms'] = max(lat) * 1000 if lat else float('nan')
    out['14 ... ended by itself (1 yes)'] = 1 if got and 'cut' not in got['line'] else 0
    got, lat, made = walk_run(build, w, 256, 2)
    out['14 65,793 empty folders: folders made'] = made
    out['14 ... while making them, small GET max ms'] = max(lat) * 1000 if lat else float('nan')
    return out


def instance_message(kind, items):
    body = struct.pack('>I', len(items)) + b''.join(struct.pack('>I', len(i)) + i for i in items)
    return b'LMVN' + bytes([1, kind, 0, 0]) + struct.pack('>I', len(body)) + body


def instance_reply(path, message, timeout=20):
    """(status, lines) of the running program's reply, or None."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(timeout)
    try:
        s.connect(path)
        s.sendall(message)
        data = b''
        while True:
            try:
                chunk = s.recv(1 << 16)
            except socket.timeout:
                break
            if not chunk:
                break
            data += chunk
        if len(data) < 16 or data[:4] != b'LMVN':
            return None
        count = struct.unpack('>I', data[12:16])[0]
        at, lines = 16, []
        for _ in range(count):
            n = struct.unpack('>I', data[at:at + 4])[0]
            lines.append(data[at + 4:at + 4 + n])
            at += 4 + n
        return data[6], lines
    except OSError:
        return None
    finally:
        s.close()


def case_local_user(build, w):
    out = {}
    home = tempfile.mkdtemp(dir=w.root)
    tmp = os.path.join(home, 'tmp')
    os.makedirs(tmp)
    env = dict(os.environ, QT_QPA_PLATFORM='offscreen', QT_LOGGING_RULES='*.debug=false',
               TMPDIR=tmp, HOME=home, XDG_DATA_HOME=os.path.join(home, 'data'),
               XDG_CONFIG_HOME=os.path.join(home, 'config'),
               XDG_CACHE_HOME=os.path.join(home, 'cache'))
    prog = subprocess.Popen([os.path.join(build, 'lumavane'), '/min'], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        sock = os.path.join(tmp, 'lumavane')
        end = time.time() + 30
        while not os.path.exists(sock) and time.time() < end:
            time.sleep(0.1)
        paths = [b'/nowhere/%04d/' % i + b'x' * 1000 + b'.mp4' for i in range(1024)]
        reply = instance_reply(sock, instance_message(2, paths))
        out['15 1024 refused paths of 1 KiB: the sender gets a reply (1 yes)'] = 1 if reply else 0
        reply = instance_reply(sock, instance_message(2, [w.odd_name]))
        out['15 a name that is not UTF-8: taken (1 yes)'] = 1 if reply and reply[0] == 0 else 0
    finally:
        prog.kill()
        prog.wait()
        shutil.rmtree(home, ignore_errors=True)
    srv = Server(build, w.data)
    try:
        quoted = urllib.parse.quote(w.odd_name, safe='/')
        st, h, n, _, _ = request(srv.http, b'GET ' + quoted.encode() + b' HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n')
        out['15 ... served by the file server (1 yes)'] = 1 if st == 200 and n == 6 else 0
    finally:
        srv.stop()
    return out


def case_post_body(build, w):
    srv = Server(build, w.data)
    try:
        small = w.small.encode()
        s = socket.create_connection(('127.0.0.1', srv.http), timeout=5)
        s.sendall(b'POST ' + small + b' HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n'
                  b'zz\r\nbroken\r\n' + b'GET ' + small + b' HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n')
        data = b''
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        except socket.timeout:
            pass
        s.close()
        return {'16 POST with a broken chunked body: answers': data.count(b'HTTP/1.1 ')}
    finally:
        srv.stop()


# ---------------------------------------------------------------- a hostile store and TV, shown

def png(width, height, pixel_row, level=1):
    """A PNG of 8-bit RGBA rows, each made by pixel_row(y) (4 * width bytes)."""
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    z = zlib.compressobj(level)
    idat = bytearray()
    for y in range(height):
        idat += z.compress(b'\0' + pixel_row(y))
    idat += z.flush()
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', bytes(idat)) + chunk(b'IEND', b''))


def read_lines(srv, until, timeout, quiet=None):
    """The program's output lines until until(lines) holds, or timeout, or
    (with quiet) no line for that long; (lines, seconds, done)."""
    lines, t0 = [], time.time()
    end = t0 + timeout
    while time.time() < end:
        wait = end - time.time()
        if quiet is not None:
            wait = min(wait, quiet)
        r, _, _ = select.select([srv.proc.stdout], [], [], max(0, wait))
        if not r:
            if quiet is not None:
                break
            continue
        line = srv.proc.stdout.readline()
        if not line:
            break
        lines.append(line.decode(errors='replace').strip())
        if until(lines):
            return lines, time.time() - t0, True
    return lines, time.time() - t0, False


def store_run(build, w, args, until, timeout, quiet=None, settle=1.5):
    """The apps page loading a storesim with args; (lines, seconds, done,
    peak growth MiB, small GET max ms, storesim)."""
    sim = Peer(os.path.join(peer_build(w), 'tools/storesim/storesim'),
               ['--listen', '127.0.0.1', '--port', '0', '--apps', '240'] + list(args))
    url = 'http://127.0.0.1:%d' % sim.started['port']
    srv = Server(build, w.data, target=True, extra=['--store', url])
    prober = None
    try:
        prober = Prober(srv.http, w.small)
        time.sleep(0.3)
        srv.send('go')
        lines, seconds, done = read_lines(srv, until, timeout, quiet)
        time.sleep(settle)  # icons decode after their download ends
        peak = srv.growth()
        lat = prober.stop()
        prober = None
        return lines, seconds, done, peak, (max(lat) * 1000 if lat else float('nan')), sim
    finally:
        if prober:
            prober.stop()
        srv.stop()
        sim.stop()


def has(prefix):
    return lambda lines: any(l.startswith(prefix) for l in lines)


def case_store(build, w):
    out = {}
    # Benign: a page of apps with their icons, until the icons have come.
    _, _, _, benign, _, _ = store_run(build, w, [], has('store'), 30, settle=0)
    _, _, _, benign2, _, _ = store_run(build, w, [], lambda l: False, 30, quiet=3.0)
    benign = max(benign, benign2)
    lines, seconds, done, peak, stall, _ = store_run(build, w, ['--fault', 'gzip-bomb'],
                                                     has('store'), 120)
    out['17 store: gzip reply of 2 GiB unpacked: RSS growth over a benign load MiB'] = peak - benign
    out['17 ... small GET meanwhile, max ms'] = stall
    out['17 ... seconds to the message'] = seconds if has('store failed')(lines) else float('nan')
    for fault, name in (('icon-gzip', '18 store: gzip icons of 2 GiB unpacked'),
                        ('icon-bomb', '19 store: PNG icons of 16384x16384')):
        lines, seconds, done, peak, stall, _ = store_run(build, w, ['--fault', fault],
                                                         lambda l: False, 180, quiet=5.0)
        out[name + ': RSS growth over a benign load MiB'] = peak - benign
        out[name + ': small GET max ms'] = stall
    lines, seconds, done, peak, stall, _ = store_run(
        build, w, ['--apps', '20000', '--fault', 'many-apps'], has('store'), 120)
    taken = [int(l.split()[2]) for l in lines if l.startswith('store apps')]
    out['20 store: 20,000 apps in one reply: apps taken'] = taken[0] if taken else float('nan')
    out['20 ... RSS growth over a benign load MiB'] = peak - benign
    out['20 ... small GET max ms'] = stall
    lines, seconds, done, peak, stall, _ = store_run(build, w, ['--fault', 'empty-objects'],
                                                     has('store'), 120)
    out['20 store: a million empty objects: RSS growth over a benign load MiB'] = peak - benign
    out['20 ... small GET max ms (empty objects)'] = stall
    lines, seconds, done, peak, stall, _ = store_run(build, w, ['--fault', 'endless'],
                                                     has('store failed'), 120)
    out['21 store: endless reply: RSS growth over a benign load MiB'] = peak - benign
    out['21 ... seconds to the message'] = seconds if done else float('nan')
    lines, seconds, done, peak, stall, _ = store_run(build, w, ['--fault', 'drip'],
                                                     has('store failed'), 60, settle=0)
    out['21 store: a byte every 0.9 s: seconds to the message (60 if none)'] = (
        seconds if done else 60.0)
    sim_icons = []

    def icons_ended(lines):
        asked = sim_icons[0].count('icon') if sim_icons else 0
        return asked > 0 and sum(1 for l in lines if l.startswith('icon ')) >= asked
    # The icons' requests are counted by the store as they come.
    sim = Peer(os.path.join(peer_build(w), 'tools/storesim/storesim'),
               ['--listen', '127.0.0.1', '--port', '0', '--fault', 'icon-drip'])
    sim_icons.append(sim)
    srv = Server(build, w.data, target=True,
                 extra=['--store', 'http://127.0.0.1:%d' % sim.started['port']])
    try:
        srv.send('go')
        lines, seconds, done = read_lines(srv, icons_ended, 60)
        out['21 store: icons a byte every 0.9 s: seconds until every icon ended (60 if not)'] = (
            seconds if done else 60.0)
    finally:
        srv.stop()
        sim.stop()
    return out


def tv_target(build, w, debug=False):
    srv = Server(build, w.data, target=True, extra=['--pages'] + (['--log-window'] if debug else []),
                 debug=debug)
    return srv, command_socket(srv)


def mark(srv, s, timeout=120):
    """A screenshot reply after what was sent: once it is read, so is all
    before it. The program's lines up to it, or None."""
    s.sendall(packet(b'{"type":2,"cmd":202,"data":"x"}/end'))
    lines, _, done = read_lines(srv, has('image'), timeout)
    return lines if done else None


def held_after(srv, s, payload, rounds=1, timeout=120):
    """Peak and held growth (MiB), the small GET max (ms) while payload is
    sent rounds times to the pages, and the program's lines meanwhile."""
    prober = Prober(srv.http, w_small[0])
    try:
        time.sleep(0.3)
        for _ in range(rounds):
            s.sendall(payload)
        lines = mark(srv, s, timeout) or []
        time.sleep(1.5)
        lat = prober.stop()
        prober = None
        return srv.growth(), srv.rss(), (max(lat) * 1000 if lat else float('nan')), lines
    finally:
        if prober:
            prober.stop()


w_small = []


def case_tv_app_lists(build, w):
    w_small[:] = [w.small]
    out = {}
    srv, s = tv_target(build, w)
    try:
        _, benign, _, _ = held_after(srv, s, app_list(200), rounds=40)
    finally:
        s.close()
        srv.stop()
    srv, s = tv_target(build, w)
    try:
        lists = app_list(20000)
        peak, held, stall, _ = held_after(srv, s, lists, rounds=40, timeout=300)
        out['22 40 app lists of 20,000 with the app page: RSS held over 40 of 200 MiB'] = (
            held - benign)
        out['22 ... peak RSS growth MiB'] = peak
        out['22 ... small GET meanwhile, max ms'] = stall
        s.close()
        time.sleep(2.0)
        out['22 ... RSS held after the TV left MiB'] = srv.rss()
    finally:
        s.close()
        srv.stop()
    # How many apps a list puts in the grid, and what each costs.
    srv, s = tv_target(build, w)
    try:
        base = srv.rss()
        s.sendall(app_list(20000))
        lines = mark(srv, s) or []
        time.sleep(1.5)
        shown = [int(l.split()[1]) for l in lines if l.startswith('apps ')]
        out['22 apps one list puts in the grid'] = shown[-1] if shown else float('nan')
        if shown:
            out['26 app grid: RSS held per app shown, bytes'] = (srv.rss() - base) * MiB / shown[-1]
    finally:
        s.close()
        srv.stop()
    return out


def case_big_message(build, w):
    w_small[:] = [w.small]
    out = {}
    # One 60 MiB message: a file list of 600,000 entries, with the program's
    # debug lines on and its log window open.
    message = file_list(600000)
    srv, s = tv_target(build, w, debug=True)
    try:
        peak, held, stall, _ = held_after(srv, s, message, timeout=300)
        out['23 one %d MiB file list, log window open: peak RSS growth beyond the message MiB'
            % (len(message) // MiB)] = peak - len(message) / MiB
        out['23 ... small GET meanwhile, max ms'] = stall
        out['23 ... RSS held afterwards MiB'] = held
        t0 = time.time()
        ok = mark(srv, s, 60) is not None
        out['23 ... the link answers again, s'] = time.time() - t0 if ok else float('nan')
    finally:
        s.close()
        srv.stop()
    return out


def screenshot(data):
    return packet(b'{"type":2,"cmd":202,"data":"' + base64.b64encode(data) + b'"}/end')


shots = {}


def case_screenshots(build, w):
    w_small[:] = [w.small]
    out = {}
    if not shots:
        # The same pictures for every build: a normal one, one whose header
        # announces 8000x8000 black pixels (244 MiB decoded, 1 MB of file),
        # and 30 MB of noise that does not pack (40 MiB of Base64).
        shots['normal'] = screenshot(png(320, 180, lambda y: b'\x40\x80\xc0\xff' * 320))
        black = b'\0\0\0\xff' * 8000
        shots['huge'] = screenshot(png(8000, 8000, lambda y: black))
        rnd = random.Random(7)
        shots['big'] = screenshot(png(2736, 2736, lambda y: rnd.randbytes(2736 * 4), level=0))
    normal, huge, big = shots['normal'], shots['huge'], shots['big']
    results = {}
    for name, payload in (('normal', normal), ('huge', huge), ('big', big)):
        srv, s = tv_target(build, w)
        try:
            results[name] = held_after(srv, s, payload)[:3]
        finally:
            s.close()
            srv.stop()
    peak0, held0, _ = results['normal']
    peak, held, stall = results['huge']
    out['24 screenshot 8000x8000 PNG: RSS growth over a 320x180 one MiB'] = peak - peak0
    out['24 ... small GET meanwhile, max ms'] = stall
    out['24 ... RSS held over a 320x180 one MiB'] = held - held0
    peak, held, stall = results['big']
    size = len(big) / MiB
    out['24 screenshot of %d MiB Base64: peak RSS growth over a 320x180 one beyond the message MiB'
        % int(size)] = peak - peak0 - size
    out['24 ... small GET meanwhile, max ms (%d MiB)' % int(size)] = stall
    out['24 ... RSS held over a 320x180 one MiB (%d MiB)' % int(size)] = held - held0
    return out


def case_listing_costs(build, w):
    w_small[:] = [w.small]
    out = {}
    res = {}
    for n in (10000, 100000):
        srv, s = tv_target(build, w)
        try:
            res[n] = held_after(srv, s, file_list(n))[:3]
        finally:
            s.close()
            srv.stop()
    out['25 file list of 100,000: RSS held over one of 10,000 MiB'] = res[100000][1] - res[10000][1]
    out['25 ... small GET meanwhile, max ms'] = res[100000][2]
    out['25 file list of 10,000: RSS held per entry, bytes'] = res[10000][1] * MiB / 10000
    return out


CASES = [case_pipelining, case_transfers, case_descriptors, case_http_details, case_udf_lengths,
         case_image_work, case_packet_length, case_unsolicited_lists, case_udp_flood,
         case_update_text, case_updater, case_export_redirects, case_folder_walks,
         case_local_user, case_post_body, case_store, case_tv_app_lists, case_big_message,
         case_screenshots, case_listing_costs]

TARGETS = {
    '1 pipelined: RSS growth MiB': ('<=', 16),
    '2 200 transfers: peak RSS growth MiB': ('<=', 128),
    '3 small GET during them: p95 ms': ('<=', 100),
    '4 at the descriptor limit: CPU %': ('<=', 10),
    '4 served again once descriptors free (1 yes)': ('>=', 1),
    '5 HTTP details right (of 5)': ('>=', 5),
    '7 UDF loop: listing s': ('<=', 0.25),
    '7 UDF loop: deep path s': ('<=', 0.25),
    '7 UDF loop: GET / meanwhile, max ms': ('<=', 250),
    '7 ISO 360,000 entries: page s': ('<=', 0.25),
    '7 ISO 360,000 entries: page MB': ('<=', 2),
    '8 1 GiB behind a 1 GiB header: peak RSS growth MiB': ('<=', 16),
    '8 ... RSS held after the TV left MiB': ('<=', 16),
    '8 RSS held after a 48 MiB message MiB': ('<=', 16),
    '9 40 file + 40 app list replies: RSS growth MiB': ('<=', 16),
    '10 UDP flood: small GET p95 ms': ('<=', 100),
    '10 UDP flood: peak RSS growth MiB': ('<=', 16),
    '11 256 MiB update.txt: RSS growth over a benign check MiB': ('<=', 16),
    '11 ... small GET meanwhile, max ms': ('<=', 200),
    '11 ... seconds to the message': ('<=', 5),
    '11 ... files left in the data folder': ('<=', 0),
    '11 update.txt without the section: message shown (1 yes)': ('>=', 1),
    '12 2 GiB updater: RSS growth over a small one MiB': ('<=', 16),
    '12 ... small GET meanwhile, max ms': ('<=', 200),
    '12 ... seconds to the message': ('<=', 5),
    '12 ... files left in the data folder': ('<=', 0),
    '13 redirect to file://: local file copied into the export (1 yes)': ('<=', 0),
    '13 ... questions asked': ('<=', 0),
    '13 redirect loop: questions asked (yes to each, 50 at most)': ('<=', 5),
    '14 100 folders in every folder: listings asked': ('<=', 2000),
    '14 ... RSS growth MiB': ('<=', 16),
    '14 ... small GET meanwhile, max ms': ('<=', 200),
    '14 ... ended by itself (1 yes)': ('>=', 1),
    '14 65,793 empty folders: folders made': ('<=', 2000),
    '14 ... while making them, small GET max ms': ('<=', 200),
    '15 1024 refused paths of 1 KiB: the sender gets a reply (1 yes)': ('>=', 1),
    '15 a name that is not UTF-8: taken (1 yes)': ('>=', 1),
    '15 ... served by the file server (1 yes)': ('>=', 1),
    '16 POST with a broken chunked body: answers': ('<=', 1),
    '17 store: gzip reply of 2 GiB unpacked: RSS growth over a benign load MiB': ('<=', 16),
    '17 ... small GET meanwhile, max ms': ('<=', 200),
    '17 ... seconds to the message': ('<=', 5),
    '18 store: gzip icons of 2 GiB unpacked: RSS growth over a benign load MiB': ('<=', 16),
    '18 store: gzip icons of 2 GiB unpacked: small GET max ms': ('<=', 200),
    '19 store: PNG icons of 16384x16384: RSS growth over a benign load MiB': ('<=', 16),
    '19 store: PNG icons of 16384x16384: small GET max ms': ('<=', 200),
    '20 store: 20,000 apps in one reply: apps taken': ('<=', 40),
    '20 ... RSS growth over a benign load MiB': ('<=', 16),
    '20 ... small GET max ms': ('<=', 200),
    '20 store: a million empty objects: RSS growth over a benign load MiB': ('<=', 16),
    '20 ... small GET max ms (empty objects)': ('<=', 200),
    '21 store: endless reply: RSS growth over a benign load MiB': ('<=', 16),
    '21 ... seconds to the message': ('<=', 5),
    '21 store: a byte every 0.9 s: seconds to the message (60 if none)': ('<=', 32),
    '21 store: icons a byte every 0.9 s: seconds until every icon ended (60 if not)': ('<=', 17),
    '22 40 app lists of 20,000 with the app page: RSS held over 40 of 200 MiB': ('<=', 16),
    '22 ... small GET meanwhile, max ms': ('<=', 200),
    '22 ... RSS held after the TV left MiB': ('<=', 16),
    '22 apps one list puts in the grid': ('<=', 10000),
    '23 ... small GET meanwhile, max ms': ('<=', 200),
    '23 ... RSS held afterwards MiB': ('<=', 16),
    '23 ... the link answers again, s': ('<=', 1),
    '24 screenshot 8000x8000 PNG: RSS growth over a 320x180 one MiB': ('<=', 16),
    '24 ... small GET meanwhile, max ms': ('<=', 200),
    '24 ... RSS held over a 320x180 one MiB': ('<=', 16),
    '25 file list of 100,000: RSS held over one of 10,000 MiB': ('<=', 16),
    '25 ... small GET meanwhile, max ms': ('<=', 200),
    '25 file list of 10,000: RSS held per entry, bytes': ('<=', 512),
    '26 app grid: RSS held per app shown, bytes': ('<=', 512),
}


def target_of(name):
    if name.startswith('6 ') and name.endswith('(1 yes)'):
        return ('>=', 1)
    # Rows named after a size measured at run time.
    if name.startswith('23 one ') and 'beyond the message' in name:
        return ('<=', 16)
    if name.startswith('24 screenshot of '):
        return ('<=', 16) if 'held' in name else ('<=', 64) if 'beyond' in name else None
    if name.startswith('24 ... small GET meanwhile, max ms ('):
        return ('<=', 200)
    if name.startswith('24 ... RSS held over a 320x180 one MiB ('):
        return ('<=', 16)
    return TARGETS.get(name)


class Work:
    def __init__(self, root, peers):
        self.root = root
        self.peers = peers
        self.data = os.path.join(root, 'data')
        os.makedirs(self.data)
        # A file of this PC that no export may copy, and a name that is not UTF-8.
        self.secret = os.path.join(root, 'secret.txt')
        self.secret_bytes = b'this PC only\n'
        with open(self.secret, 'wb') as f:
            f.write(self.secret_bytes)
        self.odd_name = os.fsencode(self.data) + b'/\xff\xfe\x80bad.mp4'
        with open(self.odd_name, 'wb') as f:
            f.write(b'frames')
        self.small = os.path.join(self.data, 'small.txt')
        with open(self.small, 'wb') as f:
            f.write(bytes(range(256)) * 4)
        self.f4m = os.path.join(self.data, 'f4m.bin')
        with open(self.f4m, 'wb') as f:
            f.write(os.urandom(4 * MiB))
        self.big = os.path.join(self.data, 'big.bin')
        with open(self.big, 'wb') as f:
            f.truncate(1024 * MiB)
        subprocess.run(['cat', self.big], stdout=subprocess.DEVNULL, check=True)
        self.loop = os.path.join(self.data, 'loop.iso')
        images.loop_udf(self.loop, 350000)
        self.badlen = os.path.join(self.data, 'badlen.iso')
        images.bad_lengths_udf(self.badlen)
        self.bigiso = os.path.join(self.data, 'bigdir.iso')
        images.big_iso(self.bigiso, 360000)


def run_build(build, w, only):
    results = {}
    for case in CASES:
        if only and not any(o in case.__name__ for o in only):
            continue
        rounds = []
        for _ in range(ROUNDS):
            try:
                rounds.append(case(build, w))
            except Exception as e:  # a crashed or hung server is a figure too
                print('  %s on %s: %s' % (case.__name__, build, e), file=sys.stderr)
        names = []
        for r in rounds:
            names += [n for n in r if n not in names]
        for n in names:
            vals = [r[n] for r in rounds if n in r]
            results[n] = statistics.median(vals) if vals else float('nan')
        print('  done: %s' % case.__name__, file=sys.stderr, flush=True)
    return results


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == '--probe':
        probe_main(int(sys.argv[2]), sys.argv[3])
        return 0
    args = [a for a in sys.argv[1:] if not a.startswith('--only=')]
    only = [a.split('=', 1)[1] for a in sys.argv[1:] if a.startswith('--only=')]
    only = only[0].split(',') if only else []
    if not args:
        print(__doc__)
        return 2
    builds = [os.path.abspath(a) for a in args[:2]]
    with tempfile.TemporaryDirectory(prefix='lumavane-bench-hostile.') as root:
        w = Work(root, builds[0])
        columns = [run_build(b, w, only) for b in builds]
    names = []
    for c in columns:
        names += [n for n in c if n not in names]
    head = 'this build' if len(builds) == 1 else 'baseline   this build'
    print('median of %d runs; %s' % (ROUNDS, ' vs '.join(builds[::-1]) if len(builds) > 1
                                     else builds[0]))
    print('%-70s %-10s %s' % ('figure', 'target', head))
    summary = []
    for n in names:
        t = target_of(n)
        vals = [c.get(n, float('nan')) for c in columns]
        mine = vals[0]
        verdict = ''
        if t:
            ok = mine <= t[1] if t[0] == '<=' else mine >= t[1]
            verdict = 'ok' if ok else 'MISSED'
            summary.append('target | hostile: %s | %.3g | %s %g | %s'
                           % (n, mine, t[0], t[1], 'met' if ok else 'missed'))
        cells = '  '.join('%9.3f' % v for v in (vals[::-1] if len(vals) > 1 else vals))
        print('%-70s %-10s %s  %s' % (n, '%s %g' % t if t else '', cells, verdict))
    print('\n'.join(summary))
    return 0


if __name__ == '__main__':
    sys.exit(main())
