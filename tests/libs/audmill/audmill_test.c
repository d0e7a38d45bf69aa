/* Tests of the AAC encoder library: the frames it produces are decoded with libavcodec's own AAC
   decoder and checked for the tone's frequency and length, ADTS-wrapped frames are read back by
   ffprobe, and argument errors, queue limits and the log lines are checked. */
#include "audmill.h"
#include "checks.h"

#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* mkdtemp fills in tmp_dir. log_path is the Audmill.log that the library writes there once main
   points TMP at tmp_dir. */
static char tmp_dir[64];
static char log_path[128];

/* Reads the whole log again on each call, so it sees every line written since the file was last
   unlinked. */
static int log_contains(const char *text)
{
    char *log = read_text(log_path);
    int found = strstr(log, text) != NULL;
    free(log);
    return found;
}

/* Interleaved 16-bit sine of freq Hz, amplitude about half of full scale, starting at sample
   index first. */
static void make_tone(int16_t *pcm, int frames, int channels, int rate, double freq, long first)
{
    /* An amplitude of 16000 is about 0.49 of full scale, which is what the decoded peak check
       expects. Every channel carries the same value. */
    for (int i = 0; i < frames; i++) {
        double v = 16000.0 * sin(2.0 * M_PI * freq * (double)(first + i) / rate);
        for (int c = 0; c < channels; c++) {
            pcm[i * channels + c] = (int16_t)lrint(v);
        }
    }
}

/* Collected output of one encoding run. */
struct encoded
{
    /* Up to 512 frames are kept. drain keeps reading past that but stores nothing more. */
    uint8_t *data[512];
    int size[512];
    int64_t pts[512];
    int count;
};

/* Resets count so the struct can collect another run. */
static void encoded_free(struct encoded *e)
{
    for (int i = 0; i < e->count; i++) {
        free(e->data[i]);
    }
    e->count = 0;
}

static void drain(AudmillEncoder *enc, struct encoded *e)
{
    uint8_t out[AUDMILL_MAX_FRAME];
    /* len starts at -1, so a successful read that leaves the length unset fails the length check. */
    int32_t len = -1;
    int64_t ts = 0;
    int ret;
    /* Reads until the call stops returning 0. Each frame is copied to the heap, because out is
       reused for the next read. */
    while ((ret = AudmillReadData(enc, out, &len, &ts)) == 0) {
        CHECK(len > 0 && len <= AUDMILL_MAX_FRAME);
        if (e->count < 512) {
            e->data[e->count] = malloc((size_t)len);
            memcpy(e->data[e->count], out, (size_t)len);
            e->size[e->count] = len;
            e->pts[e->count] = ts;
            e->count++;
        }
    }
    /* The loop must end because no frame is left, not because of an error. */
    CHECK(ret == AUDMILL_NO_FRAME);
}

/* Feeds seconds of tone in writes of chunk bytes, reading frames after every write. */
static void encode_tone(AudmillEncoder *enc, int rate, int channels, double freq, int frames_total,
                        int chunk, int64_t start_ns, struct encoded *e)
{
    /* Bytes per sample frame: two for each 16-bit channel, so 4 for stereo. */
    int block = 2 * channels;
    int16_t *pcm = malloc((size_t)frames_total * (size_t)block);
    make_tone(pcm, frames_total, channels, rate, freq, 0);
    const uint8_t *bytes = (const uint8_t *)pcm;
    size_t total = (size_t)frames_total * (size_t)block;
    for (size_t off = 0; off < total; off += (size_t)chunk) {
        size_t n = total - off < (size_t)chunk ? total - off : (size_t)chunk;
        /* Each write's timestamp in ns, from its first sample frame. For example, stereo 48 kHz
           with 1000-byte chunks: the second write starts at frame 250, 250 * 1e9 / 48000 =
           5,208,333 ns after start_ns. */
        int64_t ts = start_ns + (int64_t)(off / (size_t)block) * 1000000000 / rate;
        CHECK(AudmillWriteData(enc, bytes + off, (uint32_t)n, ts) == 0);
        drain(enc, e);
    }
    free(pcm);
}

/* The AAC sampling frequencies, in the order of the AudioSpecificConfig frequency index 0 to 12. */
static const int aac_rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};

/* Decodes raw AAC frames (no ADTS) with libavcodec, giving the decoder the AudioSpecificConfig
   that a container would carry. Returns the samples of channel 0, sets *count and *channels. */
static float *decode_raw(const struct encoded *e, int rate, int channels, int *count,
                         int *out_channels)
{
    /* The rate must be one of the table's values. The search has no other stop. */
    int index = 0;
    while (aac_rates[index] != rate) {
        index++;
    }
    const AVCodec *dec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    AVCodecContext *c = avcodec_alloc_context3(dec);
    /* libavcodec expects extradata to be followed by zeroed padding, and av_mallocz zeroes it. */
    c->extradata = av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE);
    /* AudioSpecificConfig: 5 bits of object type 2 (AAC LC), a 4-bit frequency index and a 4-bit
       channel count. For 48000 (index 3) stereo: (16 | 1) = 0x11, then (0x80 | 0x10) = 0x90. */
    c->extradata[0] = (uint8_t)((2 << 3) | (index >> 1));
    c->extradata[1] = (uint8_t)(((index & 1) << 7) | (channels << 3));
    c->extradata_size = 2;
    CHECK(avcodec_open2(c, dec, NULL) == 0);

    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    /* Room for one frame of 1024 samples more than was encoded. The copy below stops at that
       bound. */
    float *samples = malloc(sizeof(float) * 1024 * (size_t)(e->count + 1));
    int n = 0;
    /* The extra pass sends NULL, which switches the decoder to draining so it returns any frames
       it still holds. */
    for (int i = 0; i <= e->count; i++) {
        if (i < e->count) {
            av_new_packet(pkt, e->size[i]);
            memcpy(pkt->data, e->data[i], (size_t)e->size[i]);
            CHECK(avcodec_send_packet(c, pkt) == 0);
            av_packet_unref(pkt);
        } else {
            avcodec_send_packet(c, NULL);
        }
        while (avcodec_receive_frame(c, frame) == 0) {
            /* The AAC decoder gives planar float. Only channel 0's plane is copied. */
            CHECK(frame->format == AV_SAMPLE_FMT_FLTP);
            CHECK(frame->sample_rate == rate);
            *out_channels = frame->ch_layout.nb_channels;
            for (int s = 0; s < frame->nb_samples && n < 1024 * (e->count + 1); s++) {
                samples[n++] = ((const float *)frame->extended_data[0])[s];
            }
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    /* Freeing the context also frees its extradata. */
    avcodec_free_context(&c);
    *count = n;
    return samples;
}

/* Frequency from the rising zero crossings between the first and the last one. */
static double tone_frequency(const float *s, int from, int to, int rate)
{
    /* Counts full cycles between the first and last rising crossings. For example, at 48000 Hz
       with 10 crossings after the first and 480 samples between first and last: 10 * 48000 / 480 =
       1000 Hz. With fewer than two crossings it returns 0. */
    int first = -1, last = -1, crossings = 0;
    for (int i = from + 1; i < to; i++) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            if (first < 0) {
                first = i;
            } else {
                crossings++;
            }
            last = i;
        }
    }
    if (crossings == 0) {
        return 0.0;
    }
    return (double)crossings * rate / (double)(last - first);
}

static void test_tone_decodes(void)
{
    static const struct
    {
        int rate, channels, chunk;
        double freq;
    } cases[] = {
        {48000, 2, 4096, 1000.0}, /* one AAC frame per write */
        {48000, 2, 1000, 440.0},  /* writes that split frames and samples */
        {44100, 1, 3000, 1500.0}, /* mono: a write carries more than one frame */
        {44100, 2, 4096, 2000.0},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        int rate = cases[k].rate, channels = cases[k].channels;
        AudmillEncoder *enc = AudmillCrate(rate, 16, channels);
        CHECK(enc != NULL);
        if (enc == NULL) {
            continue;
        }
        struct encoded e = {0};
        /* 40 * 1024 sample frames, that is 40 input frames of 1024 samples. */
        const int written = 40 * 1024; /* 40 whole frames */
        /* 5 s in ns, a non-zero start for the timestamp checks. */
        const int64_t start = 5000000000;
        encode_tone(enc, rate, channels, cases[k].freq, written, cases[k].chunk, start, &e);

        /* The encoder keeps one frame back for its look-ahead; all others are out. */
        CHECK(e.count == 39);
        /* One frame's duration is computed in 100-ns units and then scaled to ns. At 48000: 1024 *
           10,000,000 / 48000 = 213,333, times 100 gives 21,333,300 ns. At 44100 it is 23,219,900. */
        int64_t step = 1024LL * 10000000 / rate * 100;
        /* The first output frame is stamped one frame before the first write. */
        CHECK(llabs(e.pts[0] - (start - step)) <= 100);
        for (int i = 1; i < e.count; i++) {
            CHECK(llabs(e.pts[i] - e.pts[i - 1] - step) <= 100);
        }

        int n = 0, dec_channels = 0;
        float *s = decode_raw(&e, rate, channels, &n, &dec_channels);
        /* The decoder gives exactly 1024 samples for each frame sent. */
        CHECK(n == e.count * 1024);
        CHECK(dec_channels == channels);
        /* Skipping the first 2048 decoded samples leaves out the decoder's start-up. The frequency
           must be within 0.5 %. */
        double f = tone_frequency(s, 2048, n, rate);
        if (fabs(f - cases[k].freq) > cases[k].freq * 0.005) {
            fprintf(stderr, "case %zu: decoded tone %.2f Hz, wanted %.2f Hz\n", k, f,
                    cases[k].freq);
            failures++;
        }
        float peak = 0.0f;
        for (int i = 2048; i < n; i++) {
            peak = fabsf(s[i]) > peak ? fabsf(s[i]) : peak;
        }
        /* 16000 / 32768 is about 0.49, so a decoded peak between 0.4 and 0.6 means the level
           survived encoding. */
        CHECK(peak > 0.4f && peak < 0.6f);
        free(s);
        encoded_free(&e);
        AudmillRelease(enc);
    }
}

static void test_adts_ffprobe(void)
{
    AudmillEncoder *enc = AudmillCrate(48000, 16, 2);
    CHECK(enc != NULL);
    if (enc == NULL) {
        return;
    }
    struct encoded e = {0};
    /* 30 input frames give 29 output frames, because one is held back. */
    encode_tone(enc, 48000, 2, 1000.0, 30 * 1024, 4096, 0, &e);
    CHECK(e.count > 0);

    char path[128];
    snprintf(path, sizeof path, "%s/tone.aac", tmp_dir);
    FILE *f = fopen(path, "wb");
    uint8_t buf[AUDMILL_MAX_FRAME + AUDMILL_ADTS_SIZE];
    for (int i = 0; i < e.count; i++) {
        /* Each ADTS header adds 7 bytes to the frame. */
        CHECK(AudmillAddADTS(enc, buf, e.data[i], e.size[i]) == e.size[i] + 7);
        fwrite(buf, 1, (size_t)e.size[i] + 7, f);
    }
    fclose(f);
    encoded_free(&e);
    AudmillRelease(enc);

    char cmd[512];
    snprintf(cmd, sizeof cmd,
             "ffprobe -v error -count_packets -show_entries "
             "stream=codec_name,profile,sample_rate,channels,nb_read_packets -of "
             "default=noprint_wrappers=1 '%s'",
             path);
    FILE *p = popen(cmd, "r");
    char out[1024] = "";
    /* At most 1023 bytes are read, leaving room for the terminating NUL. */
    size_t got = p ? fread(out, 1, sizeof out - 1, p) : 0;
    out[got] = '\0';
    /* pclose gives ffprobe's exit status, so a probe error fails the check. */
    int status = p ? pclose(p) : -1;
    CHECK(status == 0);
    CHECK(strstr(out, "codec_name=aac\n") != NULL);
    CHECK(strstr(out, "profile=LC\n") != NULL);
    CHECK(strstr(out, "sample_rate=48000\n") != NULL);
    CHECK(strstr(out, "channels=2\n") != NULL);
    CHECK(strstr(out, "nb_read_packets=29\n") != NULL);
    /* failures counts checks from all groups run so far, so the output is also printed when an
       earlier group failed. */
    if (failures) {
        fprintf(stderr, "ffprobe said:\n%s", out);
    }
}

static void test_adts_header(void)
{
    /* The handle is 44100 Hz mono, yet the expected headers below are the same fixed ones. */
    AudmillEncoder *enc = AudmillCrate(44100, 16, 1);
    CHECK(enc != NULL);
    static const struct
    {
        int32_t length;
        int32_t result;
        uint8_t header[7];
    } cases[] = {
        /* The header always declares 48 kHz stereo LC, whatever the handle encodes. */
        {372, 379, {0xFF, 0xF9, 0x4C, 0x80, 0x2F, 0x7F, 0xFC}},
        {0, 7, {0xFF, 0xF9, 0x4C, 0x80, 0x00, 0xFF, 0xFC}},
        {2041, 2048, {0xFF, 0xF9, 0x4C, 0x81, 0x00, 0x1F, 0xFC}},
        {5120, 5127, {0xFF, 0xF9, 0x4C, 0x82, 0x80, 0xFF, 0xFC}},
        {8184, 8191, {0xFF, 0xF9, 0x4C, 0x83, 0xFF, 0xFF, 0xFC}},
        /* A length that the 13-bit field cannot carry, or a negative one, is refused. */
        {8185, AUDMILL_EINVAL, {0}},
        {-1, AUDMILL_EINVAL, {0}},
    };
    /* The payload has a byte pattern so the copy can be compared. out is prefilled with 0xAA to
       catch writes past 7 + length. */
    static uint8_t payload[8200], out[8200 + 7];
    for (size_t i = 0; i < sizeof payload; i++) {
        payload[i] = (uint8_t)(i * 7 + 3);
    }
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        memset(out, 0xAA, sizeof out);
        int32_t r = AudmillAddADTS(enc, out, payload, cases[k].length);
        CHECK(r == cases[k].result);
        if (r != AUDMILL_EINVAL) {
            CHECK(memcmp(out, cases[k].header, 7) == 0);
            CHECK(memcmp(out + 7, payload, (size_t)cases[k].length) == 0);
            /* The byte just after the copied frame must be untouched. */
            CHECK(out[7 + cases[k].length] == 0xAA);
        } else {
            /* A refused call writes nothing at all. */
            CHECK(out[0] == 0xAA);
        }
    }
    AudmillRelease(enc);
}

static void test_arguments(void)
{
    /* Zeroed input, which is silence, four bytes longer than the largest accepted write. */
    uint8_t pcm[AUDMILL_MAX_WRITE + 4] = {0};
    uint8_t out[AUDMILL_MAX_FRAME];
    int32_t len = 0;

    /* Formats that cannot be encoded. */
    static const struct
    {
        int32_t rate;
        uint32_t bits;
        int32_t channels;
    } bad[] = {{48000, 8, 2},  {48000, 24, 2}, {0, 16, 2},    {-48000, 16, 2},
               {12345, 16, 2}, {48000, 16, 0}, {48000, 16, 9}};
    /* Each listed format is refused at creation: the bit depths 8 and 24, the rates 0, negative
       and 12345, and the channel counts 0 and 9. */
    for (size_t k = 0; k < sizeof bad / sizeof bad[0]; k++) {
        CHECK(AudmillCrate(bad[k].rate, bad[k].bits, bad[k].channels) == NULL);
    }

    /* The log is removed so the null-handle calls below can be shown to create none. */
    unlink(log_path);
    CHECK(AudmillWriteData(NULL, pcm, 100, 0) == AUDMILL_EINVAL);
    CHECK(AudmillReadData(NULL, out, &len, NULL) == AUDMILL_EINVAL);
    CHECK(AudmillAddADTS(NULL, out, pcm, 10) == AUDMILL_EINVAL);
    /* A null handle is refused without a log line. */
    CHECK(access(log_path, F_OK) != 0);

    AudmillEncoder *enc = AudmillCrate(48000, 16, 2);
    CHECK(enc != NULL);
    /* A new handle has no frame to read yet. */
    CHECK(AudmillReadData(enc, out, &len, NULL) == AUDMILL_NO_FRAME); /* nothing written yet */
    CHECK(AudmillWriteData(enc, NULL, 100, 0) == AUDMILL_EINVAL);
    CHECK(AudmillReadData(enc, NULL, &len, NULL) == AUDMILL_EINVAL);
    CHECK(AudmillReadData(enc, out, NULL, NULL) == AUDMILL_EINVAL);
    CHECK(AudmillAddADTS(enc, NULL, pcm, 10) == AUDMILL_EINVAL);
    CHECK(AudmillAddADTS(enc, out, NULL, 10) == AUDMILL_EINVAL);
    /* A zero-length write is accepted. */
    CHECK(AudmillWriteData(enc, pcm, 0, 0) == 0);

    /* A write larger than the input buffer is refused and logged, and nothing of it is kept. */
    CHECK(AudmillWriteData(enc, pcm, AUDMILL_MAX_WRITE + 1, 0) == -1);
    CHECK(log_contains("Add frame to encoder failed."));
    /* Two of the largest writes make exactly one readable frame. */
    CHECK(AudmillWriteData(enc, pcm, AUDMILL_MAX_WRITE, 0) == 0);
    CHECK(AudmillWriteData(enc, pcm, AUDMILL_MAX_WRITE, 0) == 0);
    CHECK(AudmillReadData(enc, out, &len, NULL) == 0);
    CHECK(AudmillReadData(enc, out, &len, NULL) == AUDMILL_NO_FRAME);

    /* Frames that are never read fill the queue; further writes are refused until read. */
    int refused_at = -1;
    /* Writes without reads: the loop stops at the first refusal, or after 40 tries. */
    for (int i = 0; i < 40 && refused_at < 0; i++) {
        if (AudmillWriteData(enc, pcm, AUDMILL_MAX_WRITE, 0) != 0) {
            refused_at = i;
        }
    }
    /* 32 writes are accepted before the 33rd is refused. */
    CHECK(refused_at == 32);
    CHECK(log_contains("Can not accept more data"));
    /* Reading one frame makes room, and the next write is accepted. */
    CHECK(AudmillReadData(enc, out, &len, NULL) == 0);
    CHECK(AudmillWriteData(enc, pcm, AUDMILL_MAX_WRITE, 0) == 0);
    AudmillRelease(enc);
}

static void test_log_lines(void)
{
    unlink(log_path);
    AudmillEncoder *enc = AudmillCrate(48000, 16, 2);
    /* One create and release writes the four lines checked below. */
    AudmillRelease(enc);
    char *log = read_text(log_path);
    /* Each line starts with its level, "USER", and a bracketed hexadecimal value. */
    CHECK(strstr(log, "INFO USER [0x") != NULL);
    CHECK(strstr(log, "] Ready to initialize the audio encoder resource Build at ") != NULL);
    CHECK(strstr(log, "] Initialize encoder successfully. SamplesPerSecond = 48000, "
                      "BitsPerSample = 16, NumofChannels = 2\n") != NULL);
    CHECK(strstr(log, "] Ready to release audio encoder resources.\n") != NULL);
    CHECK(strstr(log, "] Release audio encoder resources successfully.\n") != NULL);
    free(log);

    /* Releasing NULL only logs the start line. */
    unlink(log_path);
    AudmillRelease(NULL);
    log = read_text(log_path);
    CHECK(strstr(log, "] Ready to release audio encoder resources.\n") != NULL);
    CHECK(strstr(log, "successfully") == NULL);
    free(log);

    /* Failed creations say which step failed. */
    unlink(log_path);
    /* An 8-bit input fails at the input media type step, and 12345 Hz fails at the output media
       type step. */
    CHECK(AudmillCrate(48000, 8, 2) == NULL);
    CHECK(log_contains("ERROR USER [0x"));
    CHECK(log_contains("] Set input media type failed.\n"));
    CHECK(AudmillCrate(12345, 16, 2) == NULL);
    CHECK(log_contains("] Set output media type failed.\n"));

    /* Without TMP the log goes to TEMP. */
    char temp_log[160];
    snprintf(temp_log, sizeof temp_log, "%s/sub/Audmill.log", tmp_dir);
    char sub[128];
    snprintf(sub, sizeof sub, "%s/sub", tmp_dir);
    /* TMP is unset and TEMP points to a fresh subfolder, so a bare release must create its log
       there. */
    CHECK(mkdir(sub, 0700) == 0);
    unsetenv("TMP");
    setenv("TEMP", sub, 1);
    AudmillRelease(NULL);
    CHECK(access(temp_log, F_OK) == 0);
    /* TMP is restored so later groups log to log_path again. */
    setenv("TMP", tmp_dir, 1);
    unsetenv("TEMP");
    unlink(temp_log);
    /* The subfolder is emptied and removed, since rmdir needs it empty. */
    rmdir(sub);
}

int main(int argc, char **argv)
{
    static const char *const groups[] = {"tone", "ffprobe", "adts", "arguments", "log", NULL};
    /* Selects one group from the arguments, or "all" to run every group. */
    const char *which = test_group(argc, argv, groups);
    /* mkdtemp replaces the XXXXXX with a unique name. */
    snprintf(tmp_dir, sizeof tmp_dir, "/tmp/audmill_test.XXXXXX");
    if (mkdtemp(tmp_dir) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    /* TEMP is unset so TMP alone decides where the log goes. */
    setenv("TMP", tmp_dir, 1);
    unsetenv("TEMP");
    unsetenv("LOG_LEVEL");
    snprintf(log_path, sizeof log_path, "%s/Audmill.log", tmp_dir);

    /* Keeps libavcodec to error messages only, so its output does not mix with the test's. */
    av_log_set_level(AV_LOG_ERROR);
    int all = strcmp(which, "all") == 0;
    if (all || strcmp(which, "tone") == 0) {
        test_tone_decodes();
    }
    if (all || strcmp(which, "ffprobe") == 0) {
        /* Without ffprobe the program returns the skip status at once, so the later groups and the
           removal of tmp_dir are not reached. */
        if (system("ffprobe -version >/dev/null 2>&1") != 0) {
            return skip_status("ffprobe not found");
        }
        test_adts_ffprobe();
    }
    if (all || strcmp(which, "adts") == 0) {
        test_adts_header();
    }
    if (all || strcmp(which, "arguments") == 0) {
        test_arguments();
    }
    if (all || strcmp(which, "log") == 0) {
        test_log_lines();
    }

    char cmd[160];
    /* Removes the temporary folder together with the logs and tone.aac. */
    snprintf(cmd, sizeof cmd, "rm -rf '%s'", tmp_dir);
    if (system(cmd) != 0) {
        fprintf(stderr, "could not remove %s\n", tmp_dir);
    }
    /* The exit code is 1 if any check in any group failed. */
    if (failures) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
