/* The crypto functions liblinkwell.so exports by name (IEEE 802.11i keyed hashes, pass-phrase
 * mapping, MD5 context, AES key unwrap). C linkage; lengths are signed 32-bit byte counts, and a
 * negative one makes the call do nothing. Nothing is allocated for the caller. */
#ifndef TARSEL_STATION_CONNECTION_CRYPTO_EXPORTS_H
#define TARSEL_STATION_CONNECTION_CRYPTO_EXPORTS_H

#include <stddef.h>
#include <stdint.h>

#define LINKWELL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Exchanged with outside callers byte for byte: 88 bytes, native (little-endian) words. */
typedef struct Md5Context {
  uint32_t state[4]; /* offset 0; after md5Finish, the digest read little-endian */
  uint8_t block[64]; /* offset 16; pending input */
  uint32_t count;    /* offset 80; total bytes absorbed, modulo 2^32 */
  uint32_t fill;     /* offset 84; bytes pending in block */
} Md5Context;

#ifdef __cplusplus
static_assert(sizeof(Md5Context) == 88, "MD5 context layout");
static_assert(offsetof(Md5Context, block) == 16 && offsetof(Md5Context, count) == 80 &&
                  offsetof(Md5Context, fill) == 84,
              "MD5 context layout");
#endif

/* HMAC-SHA1 (RFC 2104) into 20 bytes. The key is used as it is: with more than 64 bytes, or a
 * negative length, nothing is written. */
LINKWELL_EXPORT void hmac_sha1(const uint8_t* text, int32_t textLength, const uint8_t* key,
                               int32_t keyLength, uint8_t* digest);

/* IEEE 802.11i pass phrase to PSK: 40 bytes, of which the first 32 are the key. Returns 1, or 0
 * without writing when the pass phrase has fewer than 8 or more than 63 characters or the SSID
 * length is outside 0..32. */
LINKWELL_EXPORT int32_t PasswordHash(const char* passPhrase, const uint8_t* ssid,
                                     int32_t ssidLength, uint8_t* output);

/* IEEE 802.11i PRF. Writes whole 20-byte blocks: `output` must hold `length` rounded up to 20.
 * Writes nothing when prefix, data and two bytes exceed 1096 bytes or the key exceeds 64. */
LINKWELL_EXPORT void PRF(const uint8_t* key, int32_t keyLength, const uint8_t* prefix,
                         int32_t prefixLength, const uint8_t* data, int32_t dataLength,
                         uint8_t* output, int32_t length);

LINKWELL_EXPORT void md5Reset(Md5Context* context);
LINKWELL_EXPORT void md5Updata(const uint8_t* data, int32_t length, Md5Context* context);
/* Compresses the context's 64-byte block into its state. */
LINKWELL_EXPORT void md5Proc(Md5Context* context);
/* Pads and finishes; the digest is then `state` read little-endian. */
LINKWELL_EXPORT void md5Finish(Md5Context* context);

/* HMAC-MD5 (RFC 2104) into 16 bytes; keys over 64 bytes write nothing. */
LINKWELL_EXPORT void hmac_md5(const uint8_t* text, int32_t textLength, const uint8_t* key,
                              int32_t keyLength, uint8_t* digest);

/* RFC 3394 unwrap of two 64-bit blocks: 24 bytes in, 16-byte key-encryption key, 16 bytes out.
 * The integrity value is neither checked nor returned. */
LINKWELL_EXPORT void aes_unwrap_128(const uint8_t* wrapped, const uint8_t* kek, uint8_t* output);

#ifdef __cplusplus
}
#endif

#endif
