// Cost per call of the pieces the programs spend their draws in.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "common/checkpoints.h"
#include "common/grid_sampler.h"
#include "disc/hit_ratio.h"
#include "markov/markov_step.h"

namespace {

void BM_rand(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::rand());
}
BENCHMARK(BM_rand);

void BM_gleichverteilte_folge(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(gleichverteilte_folge(0, 1, 1000));
}
BENCHMARK(BM_gleichverteilte_folge);

void BM_randmarkov(benchmark::State& state) {
  int chain = 0;
  for (auto _ : state) {
    chain = markov::randmarkov(0.5F, 1.0F / 3.0F, chain);
    benchmark::DoNotOptimize(chain);
  }
}
BENCHMARK(BM_randmarkov);

// The disc simulation's results, kept and not written.
void keep_start(int /*simulation*/) {}
void keep_result(int /*simulation*/, int /*checkpoint*/, float ratio) {
  benchmark::DoNotOptimize(ratio);
}

// One simulation of n points; items are points, so the rate is per point.
void BM_disc_simulation(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const disc::OutputSteps kept = {keep_start, keep_result};
  for (auto _ : state) disc::simulate(0, 1, 1000, points, 1, program_checkpoints, 1, kept);
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_disc_simulation)->RangeMultiplier(10)->Range(1000, 1000000);

}  // namespace

BENCHMARK_MAIN();
