#include "Sha256.h"

#include <stdexcept>

#include <algorithm>
#include <cstdio>

namespace velnor
{

namespace
{
    constexpr uint32_t roundConstants[64] =
    {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
    };

    constexpr uint32_t rotateRight (uint32_t value, int bits) noexcept
    {
        return (value >> bits) | (value << (32 - bits));
    }
}

Sha256::Sha256()
    : state { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 }
{
}

void Sha256::update (const unsigned char* data, size_t size)
{
    totalBytes += size;

    while (size > 0)
    {
        if (bufferedBytes == 0 && size >= 64)
        {
            processBlock (data);
            data += 64;
            size -= 64;
            continue;
        }

        const auto count = std::min (size, 64 - bufferedBytes);
        std::copy (data, data + count, buffer.begin() + (long) bufferedBytes);
        bufferedBytes += count;
        data += count;
        size -= count;

        if (bufferedBytes == 64)
        {
            processBlock (buffer.data());
            bufferedBytes = 0;
        }
    }
}

std::string Sha256::finishHex()
{
    const auto bitLength = totalBytes * 8;
    const unsigned char one = 0x80, zero = 0;

    update (&one, 1);

    while (bufferedBytes != 56)
        update (&zero, 1);

    unsigned char lengthBytes[8];

    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = (unsigned char) (bitLength >> (56 - 8 * i));

    update (lengthBytes, 8);

    std::string hex;
    char digits[9];

    for (auto word : state)
    {
        std::snprintf (digits, sizeof (digits), "%08x", word);
        hex += digits;
    }

    return hex;
}

void Sha256::processBlock (const unsigned char* block)
{
    uint32_t w[64];

    for (int i = 0; i < 16; ++i)
        w[i] = ((uint32_t) block[4 * i] << 24) | ((uint32_t) block[4 * i + 1] << 16)
             | ((uint32_t) block[4 * i + 2] << 8) | (uint32_t) block[4 * i + 3];

    for (int i = 16; i < 64; ++i)
    {
        const auto s0 = rotateRight (w[i - 15], 7) ^ rotateRight (w[i - 15], 18) ^ (w[i - 15] >> 3);
        const auto s1 = rotateRight (w[i - 2], 17) ^ rotateRight (w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    auto a = state[0], b = state[1], c = state[2], d = state[3];
    auto e = state[4], f = state[5], g = state[6], h = state[7];

    for (int i = 0; i < 64; ++i)
    {
        const auto s1 = rotateRight (e, 6) ^ rotateRight (e, 11) ^ rotateRight (e, 25);
        const auto choice = (e & f) ^ (~e & g);
        const auto temp1 = h + s1 + choice + roundConstants[i] + w[i];
        const auto s0 = rotateRight (a, 2) ^ rotateRight (a, 13) ^ rotateRight (a, 22);
        const auto majority = (a & b) ^ (a & c) ^ (b & c);
        const auto temp2 = s0 + majority;

        h = g;
        g = f;
        f = e;
        e = d + temp1;
        d = c;
        c = b;
        b = a;
        a = temp1 + temp2;
    }

    state[0] += a; state[1] += b; state[2] += c; state[3] += d;
    state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

std::string Sha256::of (const void* data, size_t size)
{
    Sha256 digest;
    digest.update (static_cast<const unsigned char*> (data), size);
    return digest.finishHex();
}

std::string Sha256::ofUnchanged (const void* data, size_t size, const std::string& name, const std::string& requiredDigest)
{
    auto digest = of (data, size);

    if (! requiredDigest.empty() && digest != requiredDigest)
        throw std::runtime_error (name + " has changed since it was chosen");

    return digest;
}

} // namespace velnor
