#!/usr/bin/python3
"""The offline computation against a plain NumPy/SciPy version of the same algorithm.

Makes one stored sweep session per size (three sweep periods after an initial silence, recorded
on every channel through a short echo of its own, plus noise, as long as a run records it), runs
the project's offline computation on them (bench_offline, a Google Benchmark program), runs the
same algorithm written plainly with NumPy and SciPy's FFT on the same data, and prints both times,
their ratio and how far the impulse responses differ, all from this one run.

Only the result is kept, so the project's computation leaves out the periods whose estimates it
drops (the first, which the second replaces; with an average factor of 1 all after the second).
The plain version computes every period; it is also timed leaving out the same periods
("numpy_kept"), which compares the two on the same transforms.

The algorithm: periods of N samples from latency (less one block when the latency is at least a
block) plus the silence, the last one zero-filled (and left out when it is shorter than N and
follows whole ones); per period the output's spectrum, its regularised inverse (eps added to the
power, and to the signed DC and fs/2 bins), per channel the input's spectrum times that inverse
back in time, band-limited by a Hann-window FIR of N/4 + 1 taps with its delay of N/8 removed,
times the full scale; the first two periods replace the response, later ones average with
factor a. The kept samples N/8 .. N/8 + L - 1 of the filter's
output read the estimate only up to N/8 samples either side, so with the estimate cleared from
L + N/8 on an M-point circular convolution gives them exactly when L + N/4 <= M: over N/2 points
up to L = N/4, over N points up to 3N/4; longer responses take the 2N-point fast convolution.

Needs python3-numpy and python3-scipy (bench/setup installs them) and a build with the
benchmarks (build/bench/bench_offline).

usage: bench/offline_numpy.py [--bench PATH] [--sizes 14..20] [--channels 8] [--repetitions 3]
"""
import argparse
import math
import os
import sys
import tempfile
import time

import numpy as np
import scipy.fft as sfft
from scipy.signal import fftconvolve

from benchrun import best_times

FS = 48000
LOW, HIGH = 20.0, 20000.0
SILENCE = 4800
LATENCY = 0
BLOCK = 1024
AVERAGE = 0.5
FULL_SCALE = 32768.0
EPS = 1e-12
PERIODS = 3


def log_sweep(n):
    t = np.arange(n) / FS
    duration = n / FS
    k = math.log(HIGH / LOW)
    return 16384.0 * np.sin(2 * math.pi * LOW * duration / k * (np.exp(t / duration * k) - 1.0))


def make_session(folder, order, channels, rng):
    n = 1 << order
    sweep = log_sweep(n)
    output = np.concatenate([np.zeros(SILENCE), np.tile(sweep, PERIODS)])
    os.makedirs(folder, exist_ok=True)
    output.astype('<f8').tofile(os.path.join(folder, 'output.f64'))
    for c in range(channels):
        h = np.zeros(40 + 7 * c + 6)
        h[40 + 7 * c:] = np.array([0.6, -0.3, 0.15, 0.05, -0.02, 0.01]) * (1.0 - 0.05 * c)
        recorded = fftconvolve(output, h)[:len(output)] + rng.standard_normal(len(output))
        recorded.astype('<f8').tofile(os.path.join(folder, 'input_ch%d.f64' % (c + 1)))
    meta = {'sweep_length': n, 'channels': channels, 'sample_rate': FS, 'low': LOW, 'high': HIGH,
            'silence': SILENCE, 'latency': LATENCY, 'block': BLOCK,
            'ir_length': min(n // 2, 65536), 'average': AVERAGE, 'sample_type': 1}
    with open(os.path.join(folder, 'meta.txt'), 'w') as f:
        for k, v in meta.items():
            f.write('%s %r\n' % (k, v))
    return meta


def band_limit_taps(n):
    """Window-method FIR: band-pass LOW..HIGH (high-pass at LOW when HIGH is fs/2), Hann window,
    gain 1 at the centre of the pass band."""
    taps = n // 4 + 1
    k = np.arange(taps)
    j = k - 0.5 * (taps - 1)
    lo, hi = LOW / FS, HIGH / FS
    high_pass = not (0.5 * FS > HIGH)
    with np.errstate(divide='ignore', invalid='ignore'):
        if high_pass:
            ideal = -np.sin(2 * np.pi * lo * j) / (np.pi * j)
            centre_value, centre = 1.0 - 2.0 * lo, 0.5
        else:
            ideal = (np.sin(2 * np.pi * hi * j) - np.sin(2 * np.pi * lo * j)) / (np.pi * j)
            centre_value, centre = 2.0 * (hi - lo), 0.5 * (lo + hi)
    ideal[j == 0] = centre_value
    h = ideal * (0.5 - 0.5 * np.cos(2 * np.pi * k / (taps - 1)))
    return h / np.sum(h * np.cos(2 * np.pi * centre * j))


def offline_numpy(output, inputs, meta, kept_only=False):
    n = int(meta['sweep_length'])
    period = n
    ir_len = int(meta['ir_length'])
    a = float(meta['average'])
    total = inputs.shape[1]
    offset = LATENCY - BLOCK if LATENCY >= BLOCK else LATENCY
    start = offset + SILENCE
    avail = total - start
    count = max(int(math.ceil(avail / period)), 0)
    taps = band_limit_taps(n)
    m = n // 2 if ir_len + n // 4 <= n // 2 else n if ir_len + n // 4 <= n else 2 * n
    H = sfft.rfft(taps, m)
    irs = np.zeros((inputs.shape[0], ir_len))
    # A short last period after whole ones (a fragment of the sweep) is left out.
    used = count - 1 if count >= 2 and avail - (count - 1) * period < period else count
    for i in range(used):
        if kept_only and ((i == 0 and used >= 2) or (i >= 2 and a == 1.0)):
            continue
        length = period if i < count - 1 else avail - i * period
        first = start + i * period
        xp = np.zeros(n)
        seg = output[first:first + length]
        xp[:len(seg)] = seg
        X = sfft.rfft(xp)
        inverse = np.conj(X) / (X.real * X.real + EPS + X.imag * X.imag)
        inverse[0] = 1.0 / (X[0].real + EPS)
        inverse[-1] = 1.0 / (X[-1].real + EPS)
        yp = np.zeros((inputs.shape[0], n))
        seg = inputs[:, first:first + length]
        yp[:, :seg.shape[1]] = seg
        y = sfft.irfft(sfft.rfft(yp, axis=1) * inverse, n, axis=1)
        if m <= n:
            y[:, ir_len + n // 8:] = 0.0
            w = sfft.irfft(sfft.rfft(y[:, :m], axis=1) * H, m, axis=1)
        else:
            w = sfft.irfft(sfft.rfft(y, m, axis=1) * H, m, axis=1)
        estimate = w[:, n // 8:n // 8 + ir_len] * FULL_SCALE
        irs = estimate if i < 2 else a * irs + (1.0 - a) * estimate
    return irs


def session_key(benchmark):
    """'n20' for BM_OfflineSession/n20, 'n20/4' for BM_OfflineThreads/n20/4 (settings such as
    min_warmup_time:0.2 left out)."""
    return '/'.join(p for p in benchmark['run_name'].split('/')[1:] if ':' not in p)


def parse_sizes(text):
    lo, _, hi = text.partition('..')
    return list(range(int(lo), int(hi or lo) + 1))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--bench', default=os.path.join(here, '..', 'build', 'bench', 'bench_offline'))
    parser.add_argument('--sizes', default='14..20', help='orders of the sweep length, A..B')
    parser.add_argument('--channels', type=int, default=8)
    parser.add_argument('--repetitions', type=int, default=3)
    args = parser.parse_args()
    if not os.access(args.bench, os.X_OK):
        sys.exit('offline_numpy.py: no benchmark program at %s (build with the benchmarks)' % args.bench)

    rng = np.random.default_rng(1)
    with tempfile.TemporaryDirectory(prefix='quellin-offline-') as root:
        metas = {}
        for order in parse_sizes(args.sizes):
            name = 'n%02d' % order
            metas[name] = make_session(os.path.join(root, name), order, args.channels, rng)
        env = dict(os.environ, QUELLIN_OFFLINE_SESSIONS=root)
        ours = best_times(args.bench, env, args.repetitions, session_key)

        print('offline computation, %d channels, %d sweep periods, average factor %g, best of %d: '
              'Quellin against NumPy/SciPy' % (args.channels, PERIODS, AVERAGE, args.repetitions))
        print('%8s %11s %9s %7s %11s %11s %13s %9s %11s %11s %9s' % (
            'N', 'quellin_ms', 'numpy_ms', 'ratio', 'numpy_kept', 'ratio_kept', 'max_rel_diff', 'echo',
            'thread1_ms', 'thread4_ms', 'speedup'))
        for name, meta in metas.items():
            folder = os.path.join(root, name)
            output = np.fromfile(os.path.join(folder, 'output.f64'), '<f8')
            inputs = np.stack([np.fromfile(os.path.join(folder, 'input_ch%d.f64' % (c + 1)), '<f8')
                               for c in range(args.channels)])
            best = {False: math.inf, True: math.inf}
            for _ in range(args.repetitions):
                for kept_only in (False, True):
                    t0 = time.perf_counter()
                    result = offline_numpy(output, inputs, meta, kept_only)
                    if not kept_only:
                        irs = result
                    best[kept_only] = min(best[kept_only], time.perf_counter() - t0)
            theirs = np.fromfile(os.path.join(folder, 'ir_quellin.f64'), '<f8').reshape(irs.shape)
            diff = np.max(np.abs(theirs - irs)) / np.max(np.abs(irs))
            # Channel 1's echo starts with 0.6 at sample 40: the band-limited estimate's value there.
            echo = theirs[0][40] / FULL_SCALE
            one, four = ours[name + '/1'], ours[name + '/4']
            print('%8s %11.1f %9.1f %7.2f %11.1f %11.2f %13.2e %9.3f %11.1f %11.1f %9.2f' % (
                '2^%d' % int(math.log2(meta['sweep_length'])), ours[name] * 1e3, best[False] * 1e3,
                best[False] / ours[name], best[True] * 1e3, best[True] / ours[name], diff, echo,
                one * 1e3, four * 1e3, one / four))

if __name__ == '__main__':
    main()
