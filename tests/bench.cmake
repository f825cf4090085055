# demo-bench run whole, every benchmark for a moment only: the benchmarks share one prepared show,
# and one that leaves it unfit for those after it ends the run. This checks that they run, not how
# fast.
if(TARGET demo-bench)
  add_test(NAME bench.every_benchmark COMMAND demo-bench --benchmark_min_time=0.000001)
endif()
