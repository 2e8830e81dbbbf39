#include "address.h"
#include "client_config.h"
#include "key_providers.h"
#include "keys.h"

#include <benchmark/benchmark.h>

namespace {

const QString kPrivText = QStringLiteral("dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=");
const QByteArray kPrivRaw = QByteArray::fromBase64(kPrivText.toLatin1());

QString typical_config()
{
    return build_client_config(kPrivText, QStringLiteral("10.10.0.2/24"),
                               QStringLiteral("3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08="),
                               QStringLiteral("a1b2c3d4e5f6.sn.mynetname.net:13231"),
                               QStringLiteral("10.10.0.1, 1.1.1.1"));
}

void BM_generate_keypair(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(wg_generate_keypair());
}
BENCHMARK(BM_generate_keypair);

void BM_generate_keypair_sodium(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(key_providers::sodium_generate());
}
BENCHMARK(BM_generate_keypair_sodium);

void BM_pub_from_priv(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(wg_pub_from_priv_b64(kPrivText));
}
BENCHMARK(BM_pub_from_priv);

void BM_derive_sodium(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(key_providers::sodium_derive(kPrivRaw));
}
BENCHMARK(BM_derive_sodium);

void BM_build_client_config(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(typical_config());
}
BENCHMARK(BM_build_client_config);

void BM_qr_png_typical_config(benchmark::State &state)
{
    const QString text = typical_config();
    for (auto _ : state)
        benchmark::DoNotOptimize(qr_png_bytes(text));
}
BENCHMARK(BM_qr_png_typical_config)->Unit(benchmark::kMillisecond);

// Worst case: the first `used` hosts of a /8 are all taken, the router's included.
void BM_allocate_slash8_full_prefix(benchmark::State &state)
{
    const quint32 network = 10u << 24;
    QSet<quint32> used;
    used.reserve(int(state.range(0)));
    for (quint32 host = 1; host <= quint32(state.range(0)); ++host)
        used.insert(network + host);
    const QString iface = QStringLiteral("10.0.0.1/8");
    for (auto _ : state)
        benchmark::DoNotOptimize(allocate_client_address(iface, used));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_allocate_slash8_full_prefix)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A generation on a dual-stack interface whose first `peers` hosts of each
// family are taken: the peers' allowed addresses read as the router lists
// them, then the next free host of each subnet.
void BM_allocate_dual_stack(benchmark::State &state)
{
    QStringList allowed;
    for (int n = 2; n < state.range(0) + 2; ++n)
        allowed.append(QStringLiteral("%1/32,fd00:8::%2/128")
                           .arg(ipv4_text((10u << 24) | quint32(n)), QString::number(n, 16)));
    const QString iface = QStringLiteral("10.0.0.1/8, fd00:8::1/64");
    for (auto _ : state) {
        UsedAddresses used;
        for (const QString &entries : allowed)
            used.add_list(entries);
        benchmark::DoNotOptimize(allocate_client_addresses(iface, used));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_allocate_dual_stack)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

} // namespace

BENCHMARK_MAIN();
