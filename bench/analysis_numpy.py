#!/usr/bin/python3
"""The analysis of a response against a plain NumPy/SciPy version of the same work.

Makes an 8-channel, 2-second response at 48 kHz (decaying noise of a reverberation time of its
own per channel over a noise floor, behind a direct sound), runs the project's analysis on it
(bench_analysis, a Google Benchmark program) in octave and in third-octave bands, does the same
work with NumPy and SciPy on the same data, and prints both times, their ratio and how far the
T30 values of the two differ, all from this one run.

The work per channel: the band filters (third-order Butterworth band-passes, bandwidth widened
so that forward-backward filtering is 3 dB down at the band edges, scipy.signal.sosfilt forward
over the response followed by the zeros its slowest band rings into, then backward),
and for every band and the whole band: the start 20 dB below the peak, Lundeby's noise floor and
truncation (20 ms blocks, then blocks of a fifth of 10 dB of decay, up to five iterations), the
Schroeder integral with the energy correction, the EDT/T20/T30 fits, C50, C80, D50 and the centre
time; then the spectrum of the response and of t h(t) (for the group delay) and the smoothing
of the power over 1/6 octave.

Needs python3-numpy and python3-scipy (bench/setup installs them) and a build with the
benchmarks (build/bench/bench_analysis).

usage: bench/analysis_numpy.py [--bench PATH] [--channels 8] [--repetitions 3]
"""
import argparse
import math
import os
import sys
import tempfile
import time

import numpy as np
import scipy.fft as sfft
from scipy import signal

from benchrun import best_times

FS = 48000
SECONDS = 2.0
NOMINAL = [25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250,
           1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000]


def bands(third):
    b = 3 if third else 1
    out = []
    for x in range(-16, 14):
        if not third and ((x + 15) % 3 != 0 or x > 12):
            continue
        fm = 1000.0 * 10 ** (0.1 * x)
        edge = 10 ** (0.3 / (2 * b))
        if fm * edge < FS / 2:
            out.append((NOMINAL[x + 16], fm / edge, fm * edge))
    return out


def band_sos(lo, hi):
    # The prewarped edges, the bandwidth widened about their geometric centre, back to Hz.
    c = 2.0 * FS
    w1, w2 = c * math.tan(math.pi * lo / FS), c * math.tan(math.pi * hi / FS)
    w0sq, bw = w1 * w2, (math.sqrt(2) - 1) ** (-1 / 6) * (w2 - w1)
    v2 = (bw + math.sqrt(bw * bw + 4 * w0sq)) / 2
    v1 = w0sq / v2
    f1, f2 = (FS / math.pi * math.atan(v / c) for v in (v1, v2))
    return signal.butter(3, [f1, f2], btype='bandpass', fs=FS, output='sos')


def fit(curve, hi, lo):
    below = np.nonzero(curve <= hi)[0]
    if below.size == 0:
        return math.nan, 0.0
    start = below[0]
    above = np.nonzero(curve[start:] < lo)[0]
    end = start + (above[0] if above.size else curve.size - start)
    if end - start < 2:
        return math.nan, 0.0
    t = np.arange(start, end) / FS
    slope, _ = np.polyfit(t, curve[start:end], 1)
    r = np.corrcoef(t, curve[start:end])[0, 1]
    return -60.0 / slope, r


def smooth_db(e, block):
    n = e.size // block * block
    means = e[:n].reshape(-1, block).mean(axis=1)
    if n < e.size:
        means = np.append(means, e[n:].mean())
    t = (np.arange(means.size) * block + block / 2) / FS
    return t, 10 * np.log10(np.maximum(means, 1e-300))


def line_through(t, db, lo_db, hi_db, peak):
    sel = np.arange(peak, db.size)
    sel = sel[(db[sel] <= hi_db)]
    if sel.size == 0:
        return None
    first = sel[0]
    below = np.nonzero(db[first:] <= lo_db)[0]
    end = first + (below[0] if below.size else db.size - first)
    if end - first < 2:
        return None
    return np.polyfit(t[first:end], db[first:end], 1)


def lundeby(e):
    n = e.size
    t, db = smooth_db(e, int(round(0.02 * FS)))
    noise = e[n - max(1, n // 10):].mean()
    ndb = 10 * math.log10(max(noise, 1e-300))
    peak = int(np.argmax(db))
    line = line_through(t, db, ndb + 10, np.inf, peak)
    if line is None or line[0] >= 0:
        return n, noise, None
    cross = (ndb - line[1]) / line[0]
    for _ in range(5):
        block = int(min(max(round(10 / -line[0] / 5 * FS), 1), max(1, n // 4)))
        t, db = smooth_db(e, block)
        start = int(min(round((cross + 10 / -line[0]) * FS), n - max(1, n // 10)))
        noise = e[max(start, 0):].mean()
        ndb = 10 * math.log10(max(noise, 1e-300))
        peak = int(np.argmax(db))
        late = line_through(t, db, ndb + 10, ndb + 30, peak)
        if late is None:  # less than 20 dB above the noise: from the peak on
            late = line_through(t, db, ndb + 10, np.inf, peak)
        if late is None or late[0] >= 0:
            break
        line = late
        nxt = (ndb - line[1]) / line[0]
        settled = abs(nxt - cross) < block / FS
        cross = nxt
        if settled:
            break
    return int(min(max(round(cross * FS), 1), n)), noise, line


def decay(x, onset):
    e = x[onset:] ** 2
    cross, noise, line = lundeby(e)
    corr = moment = 0.0
    if line is not None:
        level = 10 ** ((line[1] + line[0] * cross / FS) / 10)
        q = 10 ** (line[0] / (10 * FS))
        corr = level / (1 - q)
        moment = level / FS * (cross / (1 - q) + q / (1 - q) ** 2)
    ec = e[:cross]
    s = np.cumsum(ec[::-1])[::-1] + corr
    total = s[0]
    curve = 10 * np.log10(s / total)
    result = {'edt': fit(curve, 0, -10), 't20': fit(curve, -5, -25), 't30': fit(curve, -5, -35)}
    for name, ms in (('c50', 50), ('c80', 80)):
        early = ec[:int(round(ms * FS / 1000))].sum()
        result[name] = 10 * math.log10(early / (total - early))
    result['ts'] = ((np.arange(cross) / FS * ec).sum() + moment) / total
    return result


def ring_out(sos_bank):
    # Samples over which the slowest pole of the bank rings down by 60 dB after the input.
    radius = max(np.max(np.abs(np.roots(section[3:]))) for sos in sos_bank for section in sos)
    return int(math.ceil(math.log(1e-3) / math.log(radius)))


def analyse(x, third, sos_bank, tail):
    peak = np.max(x ** 2)
    onset = int(np.nonzero(x ** 2 >= 0.01 * peak)[0][0])
    out = {'full': decay(x, onset)}
    padded = np.concatenate((x, np.zeros(tail)))  # the forward pass rings into zeros
    for (nominal, _, _), sos in zip(bands(third), sos_bank):
        # Forward and backward from rest, as around a response that silence precedes and follows
        # (sosfiltfilt would start each pass from a state fitted to the signal's end sample).
        forward = signal.sosfilt(sos, padded)
        out[nominal] = decay(signal.sosfilt(sos, forward[::-1])[::-1][:x.size], onset)
    m = 1 << (x.size - 1).bit_length()
    h = sfft.rfft(x, m)
    th = sfft.rfft(np.arange(x.size) * x, m)
    power = np.abs(h) ** 2
    with np.errstate(divide='ignore', invalid='ignore'):
        out['group_delay'] = np.real(th / h) / FS
    prefix = np.concatenate(([0.0], np.cumsum(power)))
    k = np.arange(1, power.size)
    half = 2 ** (1 / 12)
    lo = np.maximum(0.5, k / half)
    hi = np.minimum(power.size - 0.5, k * half)
    integral = lambda u: np.interp(u + 0.5, np.arange(prefix.size), prefix)
    out['smoothed'] = 10 * np.log10((integral(hi) - integral(lo)) / (hi - lo))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--bench', default=os.path.join(here, '..', 'build', 'bench', 'bench_analysis'))
    parser.add_argument('--channels', type=int, default=8)
    parser.add_argument('--repetitions', type=int, default=3)
    args = parser.parse_args()
    if not os.access(args.bench, os.X_OK):
        sys.exit('analysis_numpy.py: no benchmark program at %s (build with the benchmarks)' % args.bench)
    rng = np.random.default_rng(1)
    n = int(SECONDS * FS)
    t = np.arange(n) / FS
    data = np.stack([np.exp(-3 * math.log(10) * t / (0.6 + 0.15 * c)) * rng.standard_normal(n) * 0.1 +
                     3e-5 * rng.standard_normal(n) for c in range(args.channels)])
    data[:, 48] += 1.0
    with tempfile.TemporaryDirectory(prefix='quellin-analysis-') as root:
        path = os.path.join(root, 'responses.f64')
        data.astype('<f8').tofile(path)
        env = dict(os.environ, QUELLIN_ANALYSIS_DATA=path, QUELLIN_ANALYSIS_CHANNELS=str(args.channels),
                   QUELLIN_ANALYSIS_OUT=os.path.join(root, 't30'))
        ours = best_times(args.bench, env, args.repetitions, lambda b: b['label'])
        print('analysis of %d channels of %.0f s at %d Hz, best of %d: Quellin against NumPy/SciPy'
              % (args.channels, SECONDS, FS, args.repetitions))
        # T30 of the two: the bands from 200 Hz up, and all of them.
        print('%8s %11s %9s %7s %16s %16s' % ('bands', 'quellin_ms', 'numpy_ms', 'ratio', 't30_diff_200+_%',
                                              't30_diff_all_%'))
        for kind in ('octave', 'third'):
            third = kind == 'third'
            sos_bank = [band_sos(lo, hi) for _, lo, hi in bands(third)]
            tail = ring_out(sos_bank)
            best = math.inf
            for _ in range(args.repetitions):
                t0 = time.perf_counter()
                results = [analyse(x, third, sos_bank, tail) for x in data]
                best = min(best, time.perf_counter() - t0)
            diff = {True: 0.0, False: 0.0}
            with open(os.path.join(root, 't30.' + kind)) as f:
                for line in f:
                    c, nominal, t30 = line.split()
                    theirs = results[int(c)][float(nominal) if '.' in nominal else int(nominal)]['t30'][0]
                    if math.isfinite(float(t30)) and math.isfinite(theirs):
                        d = abs(float(t30) / theirs - 1) * 100
                        diff[False] = max(diff[False], d)
                        if float(nominal) >= 200:
                            diff[True] = max(diff[True], d)
            print('%8s %11.1f %9.1f %7.2f %16.3f %16.3f' % (kind, ours[kind] * 1e3, best * 1e3, best / ours[kind],
                                                          diff[True], diff[False]))


if __name__ == '__main__':
    main()
