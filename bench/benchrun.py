"""Running a Google Benchmark program of the build for the NumPy comparisons (analysis_numpy.py,
offline_numpy.py): its best real time per benchmark, in seconds."""
import json
import math
import subprocess


def best_times(program, env, repetitions, key):
    """Runs `program` with `env`; returns {key(benchmark): best real time in seconds}."""
    run = subprocess.run([program, '--benchmark_format=json', '--benchmark_repetitions=%d' % repetitions],
                         env=env, stdout=subprocess.PIPE, check=True)
    best = {}
    for b in json.loads(run.stdout)['benchmarks']:
        if b.get('run_type') != 'iteration':
            continue
        scale = {'ms': 1e-3, 'us': 1e-6, 'ns': 1e-9, 's': 1.0}[b['time_unit']]
        name = key(b)
        best[name] = min(best.get(name, math.inf), b['real_time'] * scale)
    return best
