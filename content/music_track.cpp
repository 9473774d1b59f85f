// content/music_track.cpp: synthesizes the soundtrack note by note into a stereo mix, then
// encodes it with LAME. Only plain arithmetic is used, so every run gives the same samples.
#include "content/music_track.h"

#include <algorithm>
#include <cmath>
#include <lame/lame.h>

#include "content/fixed_math.h"

// Turns a composed list of notes into interleaved stereo samples, and such samples into MP3 bytes.
// synthesize_music fills the sine table, adds each note from compose into one shared Mix, lays
// echoes over it, then scales and fades the result. The table has to be filled before any note is
// rendered, because table_sine reads it without a check. A single noise stream runs through the
// whole list, so reordering or adding noise notes changes the samples of later ones. encode_mp3
// shares no state with the synthesis and relies only on the left-right order of the samples.
static const int frame_count = music_sample_rate * music_seconds;
static const double beat = 0.5;  // 120 beats a minute: the scene marks fall on beats 36 and 76

// Equal-tempered frequency of a MIDI note, from a table of semitone ratios.
static double note_frequency(int midi)
{
    static const double semitone[12] = {
        1.0, 1.0594630943592953, 1.122462048309373, 1.189207115002721, 1.2599210498948732,
        1.3348398541700344, 1.4142135623730951, 1.4983070768766815, 1.5874010519681994,
        1.681792830507429, 1.7817974362806785, 1.8877486253633868};
    // MIDI 69 gives octave 4 and step 9: 8.1758 * 1.6818 * 2 is 27.5 Hz, doubled four times to 440
    // Hz. Pitches must be 12 or higher, since the loop only doubles; kick and hat notes pass 0 but
    // never use the frequency.
    int octave = midi / 12 - 1, step = midi % 12;
    double f = 8.175798915643707 * semitone[step] * 2.0;  // C0
    for (int i = 0; i < octave; ++i)
        f *= 2.0;
    return f;
}

// A sine table read with linear interpolation; phase in turns.
static const int table_size = 4096;
// The extra last entry repeats the start of the cycle, so reading i + 1 stays in bounds when i is
// 4095.
static float sine_table[table_size + 1];

static void fill_sine_table()
{
    for (int i = 0; i <= table_size; ++i)
        sine_table[i] = float(fixed_sin(2.0 * content_pi * i / table_size));
}

static double table_sine(double phase)
{
    // Drops the whole turns: a phase of 1.25 becomes 0.25 and reads entry 1024, the crest of the
    // sine.
    phase -= std::floor(phase);
    double at = phase * table_size;
    int i = int(at);
    double f = at - i;
    return sine_table[i] + (sine_table[i + 1] - sine_table[i]) * f;
}

// A band-limited sawtooth step (poly-BLEP) for a phase in turns and an increment per sample.
static double soft_saw(double phase, double increment)
{
    phase -= std::floor(phase);
    double value = 2.0 * phase - 1.0;
    // A plain saw jumps from 1 to -1 at the wrap, which would alias. Within one sample on either
    // side a parabola bends the value so both sides meet at 0; one full sample away the correction
    // is zero. The increment must stay below 0.5 so the two zones don't overlap.
    if (phase < increment) {
        double t = phase / increment;
        value -= t + t - t * t - 1.0;
    } else if (phase > 1.0 - increment) {
        double t = (phase - 1.0) / increment;
        value -= t * t + t + t + 1.0;
    }
    return value;
}

// Each voice is a branch in render_note. Kick, hat and swell ignore the note's pitch.
enum class Voice { pad, pulse, bass, bell, kick, hat, swell };

// compose fills notes by position, so the order of the fields matters. The length includes the
// release, and only pad and pulse read the brightness.
struct Note {
    Voice voice;
    double start, length;  // seconds
    int midi;
    double level;
    double pan;         // -1 left to 1 right
    double brightness;  // 0 to 1: how open the voice's filter is
};

// Both channels hold frame_count values, which the range check in put relies on. Sums may exceed 1
// here; synthesize_music scales them at the end.
struct Mix {
    std::vector<double> left, right;
};

static void put(Mix& mix, long frame, double value, double pan)
{
    // Notes may overhang the track, and the frames outside it are dropped.
    if (frame < 0 || frame >= frame_count)
        return;
    // Linear panning: the centre gives each side 0.7 of the value, and a pan of -1 gives the left
    // 1.4 and the right nothing.
    mix.left[size_t(frame)] += value * (0.5 - 0.5 * pan) * 1.4;
    mix.right[size_t(frame)] += value * (0.5 + 0.5 * pan) * 1.4;
}

// Attack-sustain-release shape of a held note, with a smooth curve at both ends.
static double held_envelope(double t, double length, double attack, double release)
{
    double rise = t < attack ? t / attack : 1.0;
    double fall = t > length - release ? (length - t) / release : 1.0;
    // Taking the smaller ramp handles notes shorter than attack plus release. A 3.2 s pad with 1.8
    // s attack and 2.2 s release peaks at 1.44 s, where both ramps are 0.8 and the curve below
    // gives 0.896.
    double e = std::min(rise, fall);
    if (e <= 0)
        return 0;
    return e * e * (3.0 - 2.0 * e);
}

static void render_note(Mix& mix, const Note& note, ContentRandom& noise)
{
    const double rate = music_sample_rate;
    long first = long(note.start * rate);
    long frames = long(note.length * rate);
    double f = note_frequency(note.midi);
    double increment = f / rate;
    // Each filter moves a fraction of the way to its input per sample, so a larger cutoff sounds
    // brighter. Feeding low into low2 makes the roll-off steeper. The state starts at zero for
    // every note.
    double low = 0, low2 = 0;   // filter states
    double decay = 1.0;
    double previous_noise = 0;
    for (long i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        // Computed from the index rather than summed up, so rounding errors don't build up over
        // long notes.
        double phase = increment * double(i);
        double value = 0;
        switch (note.voice) {
        case Voice::pad: {
            // Two saws detuned by 0.3 percent up and down drift against each other and thicken the
            // sound. The increment is scaled with the phase because soft_saw sizes its correction
            // by it.
            double saws = soft_saw(phase * 1.003, increment * 1.003) +
                          soft_saw(phase * 0.997 + 0.31, increment * 0.997);
            double cutoff = 0.015 + 0.12 * note.brightness;
            low += (saws - low) * cutoff;
            low2 += (low - low2) * cutoff;
            value = (low2 * 0.6 + 0.5 * table_sine(phase)) *
                    held_envelope(t, note.length, 1.8, 2.2);
            break;
        }
        case Voice::pulse: {
            // The decay factors apply per sample, so their times depend on the sample rate. This
            // one halves the level in about 3850 samples.
            decay *= 0.99982;
            double saw = soft_saw(phase, increment);
            // The cutoff shrinks with the decay, so a pulse grows duller as it fades.
            double cutoff = 0.02 + 0.3 * note.brightness * decay;
            low += (saw - low) * cutoff;
            low2 += (low - low2) * cutoff;
            value = low2 * decay * held_envelope(t, note.length, 0.003, 0.03);
            break;
        }
        case Voice::bass: {
            decay *= 0.99995;
            double saw = soft_saw(phase, increment);
            low += (saw - low) * 0.03;
            value = (table_sine(phase) * 0.8 + low * 0.5) * decay *
                    held_envelope(t, note.length, 0.005, 0.05);
            break;
        }
        case Voice::bell: {
            decay *= 0.99993;
            // Partials at 2.76 and 5.4 times the pitch are not whole multiples, which gives the
            // metallic ring.
            value = (table_sine(phase) + 0.35 * table_sine(phase * 2.76) +
                     0.18 * table_sine(phase * 5.4)) *
                    decay * held_envelope(t, note.length, 0.004, 0.5);
            break;
        }
        case Voice::kick: {
            decay *= 0.99975;
            // This is the phase in turns, the integral of a pitch that falls from 120 Hz to 45 Hz
            // over 0.12 s. After that the second term stays at 4.5 turns, so the phase runs on at
            // 45 Hz without a jump.
            double sweep = 45.0 * t + 75.0 * (1.0 - 0.5 * std::min(t / 0.12, 1.0)) * std::min(t, 0.12);
            value = table_sine(sweep) * decay * held_envelope(t, note.length, 0.001, 0.05);
            break;
        }
        case Voice::hat: {
            decay *= 0.9993;
            double white = next_unit(noise) * 2.0 - 1.0;
            // The difference of neighbouring noise values removes the low frequencies and leaves
            // the hiss.
            value = (white - previous_noise) * 0.5 * decay * held_envelope(t, note.length, 0.001, 0.01);
            previous_noise = white;
            break;
        }
        case Voice::swell: {
            double white = next_unit(noise) * 2.0 - 1.0;
            double progress = t / note.length;
            // The cutoff climbs from 0.005 to 0.255 while the volume also grows with the square of
            // the progress, so the noise opens up and then stops within the last 0.08 s.
            double cutoff = 0.005 + 0.25 * progress * progress;
            low += (white - low) * cutoff;
            value = low * progress * progress * held_envelope(t, note.length, 0.01, 0.08);
            break;
        }
        }
        put(mix, first + i, value * note.level, note.pan);
    }
}

// The notes of the show, scene by scene.
static std::vector<Note> compose()
{
    std::vector<Note> notes;
    // Scene 0 (0-18 s): a slow pad under the tower, a low drone and a few far bells.
    const int tower_chords[4][4] = {{45, 52, 59, 60}, {41, 48, 57, 64}, {38, 53, 57, 64}, {40, 52, 56, 59}};
    // Later chords start 0.8 s early to cross-fade: the second begins at 3.7 s while the first
    // lasts until 5.6 s. The last one is longer and reaches 19.3 s, past the scene change.
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            notes.push_back({Voice::pad, c * 4.5 - (c ? 0.8 : 0), 5.6 + (c == 3 ? 1.0 : 0),
                             tower_chords[c][k], 0.11, -0.6 + 0.4 * k, 0.2 + 0.15 * c});
    notes.push_back({Voice::pad, 0, 19, 33, 0.12, 0, 0.1});
    const int bell_notes[] = {81, 76, 79, 74, 76, 83};
    for (int i = 0; i < 6; ++i)
        notes.push_back({Voice::bell, 1.5 + i * 2.75, 4.0, bell_notes[i], 0.05, i % 2 ? 0.6 : -0.6, 0});
    // Ends at 18.0 s, exactly where the pulse enters.
    notes.push_back({Voice::swell, 13.0, 5.0, 60, 0.2, 0, 0});

    // Scene 1 (18-38 s): an eighth-note pulse that opens up and grows, with bass, kick and hats.
    const int flight_chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    const int flight_roots[4] = {33, 29, 36, 31};
    // 80 steps of 0.25 s fill the 20 s of the scene; build runs from 0 at the first step to 1 at
    // the last.
    for (int step = 0; step < 80; ++step) {
        double t = 18.0 + step * beat / 2;
        double build = step / 79.0;
        // Ten steps, or 2.5 s, per chord, so the four chords go round twice.
        int chord = (step / 10) % 4;
        // The index runs 0, 2, 1 and shifts by one every three steps, so the pattern doesn't
        // simply repeat; every fourth step jumps an octave. The first four tones are 57, 64, 60
        // and 72.
        int tone = flight_chords[chord][(step * 2 + step / 3) % 3] + (step % 4 == 3 ? 12 : 0);
        notes.push_back({Voice::pulse, t, beat / 2 * 0.9, tone, 0.12 + 0.2 * build,
                         step % 2 ? 0.35 : -0.35, 0.15 + 0.85 * build});
        // Even steps fall on the beat and odd ones between. Step times are multiples of 0.25,
        // exact in binary, so the bass enters precisely at step 12 and the kick at step 32.
        if (step % 2 == 0 && t >= 21.0)
            notes.push_back({Voice::bass, t, beat * 0.95, flight_roots[chord], 0.22 + 0.1 * build, 0, 0});
        if (step % 2 == 0 && t >= 26.0)
            notes.push_back({Voice::kick, t, 0.4, 0, 0.55, 0, 0});
        if (step % 2 == 1 && t >= 30.0)
            notes.push_back({Voice::hat, t, 0.12, 0, 0.18, step % 4 == 1 ? 0.4 : -0.4, 0});
    }
    // Pads an octave below the pulse chords start half a second early and last 3.2 s, so
    // neighbours overlap by 0.7 s.
    for (int c = 0; c < 8; ++c)
        for (int k = 0; k < 3; ++k)
            notes.push_back({Voice::pad, 18.0 + c * 2.5 - 0.5, 3.2, flight_chords[c % 4][k] - 12,
                             0.05, -0.5 + 0.5 * k, 0.3 + 0.08 * c});
    notes.push_back({Voice::swell, 33.5, 4.5, 60, 0.25, 0, 0});

    // Scene 2 (38-58 s): the resolve, a wide A major that rises and thins out into the white.
    const int resolve[] = {33, 45, 52, 57, 61, 64, 69, 73, 76};
    for (int k = 0; k < 9; ++k)
        notes.push_back({Voice::pad, 38.0, 19.6, resolve[k], k < 2 ? 0.12 : 0.08,
                         -0.8 + 0.2 * k, 0.9});
    notes.push_back({Voice::bell, 38.0, 8.0, 69, 0.16, 0, 0});
    notes.push_back({Voice::bell, 38.0, 8.0, 81, 0.08, 0.3, 0});
    notes.push_back({Voice::kick, 38.0, 1.2, 0, 0.7, 0, 0});
    const int shimmer[] = {88, 85, 81, 88, 93, 85, 88, 81};
    // The levels fall from 0.05 to 0.015, and the last bell starts at 54 s.
    for (int i = 0; i < 8; ++i)
        notes.push_back({Voice::bell, 40.0 + i * 2.0, 5.0, shimmer[i], 0.05 * (1.0 - i / 10.0),
                         i % 2 ? 0.7 : -0.7, 0});
    // The pulse carries on for 3 s over the resolve, stepping down from 0.3 to 0.025 so it doesn't
    // break off at the scene change.
    for (int step = 0; step < 12; ++step)
        notes.push_back({Voice::pulse, 38.0 + step * beat / 2, beat / 2 * 0.9,
                         (step % 3 == 0 ? 69 : step % 3 == 1 ? 73 : 76), 0.3 * (1.0 - step / 12.0),
                         step % 2 ? 0.4 : -0.4, 1.0});
    return notes;
}

// Two cross-fed delay lines give the mix a room.
static void add_space(Mix& mix)
{
    const size_t delay_left = size_t(0.37 * music_sample_rate);
    const size_t delay_right = size_t(0.29 * music_sample_rate);
    std::vector<double> wet_left(mix.left.size()), wet_right(mix.right.size());
    // Each side is fed from the other side's past output, so echoes bounce across. A click of 1 on
    // the left puts 0.5 in wet_left, 0.225 in wet_right 0.29 s later and about 0.1 in wet_left
    // 0.37 s after that. The feedback of 0.45 must stay below 1 or the echoes would grow.
    for (size_t i = 0; i < mix.left.size(); ++i) {
        double from_left = i >= delay_left ? wet_right[i - delay_left] : 0;
        double from_right = i >= delay_right ? wet_left[i - delay_right] : 0;
        wet_left[i] = mix.left[i] * 0.5 + from_left * 0.45;
        wet_right[i] = mix.right[i] * 0.5 + from_right * 0.45;
    }
    for (size_t i = 0; i < mix.left.size(); ++i) {
        mix.left[i] += wet_left[i] * 0.4;
        mix.right[i] += wet_right[i] * 0.4;
    }
}

std::vector<float> synthesize_music()
{
    fill_sine_table();
    Mix mix{std::vector<double>(frame_count), std::vector<double>(frame_count)};
    ContentRandom noise{0x5EED0F5011Dull};
    for (const Note& note : compose())
        render_note(mix, note, noise);
    add_space(mix);

    // The tiny floor avoids a division by zero for a silent mix. One peak for both channels keeps
    // the stereo balance.
    double peak = 1e-9;
    for (size_t i = 0; i < mix.left.size(); ++i)
        peak = std::max(peak, std::max(std::fabs(mix.left[i]), std::fabs(mix.right[i])));
    double gain = 0.85 / peak;
    std::vector<float> samples(size_t(frame_count) * 2);
    for (long i = 0; i < frame_count; ++i) {
        double t = double(i) / music_sample_rate;
        // A short fade in, and the last seconds fade out into the end of the show.
        double fade = std::min(1.0, t / 1.0) * std::min(1.0, (music_seconds - t) / 3.0);
        // Left comes first in each pair, as encode_mp3 expects. The fade never exceeds 1, so
        // samples stay within 0.85.
        samples[size_t(i) * 2] = float(mix.left[size_t(i)] * gain * fade);
        samples[size_t(i) * 2 + 1] = float(mix.right[size_t(i)] * gain * fade);
    }
    return samples;
}

// Replaces the contents of bytes. After a failure they may hold part of a stream, so use them only
// when the result is true.
bool encode_mp3(const std::vector<float>& samples, ByteBuffer& bytes, std::string& why)
{
    lame_global_flags* lame = lame_init();
    if (!lame) {
        why = "the MP3 encoder could not start";
        return false;
    }
    lame_set_in_samplerate(lame, music_sample_rate);
    lame_set_out_samplerate(lame, music_sample_rate);
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_brate(lame, 192);
    lame_set_quality(lame, 5);
    // Has LAME reserve the first frame for the tag written at the end; like the other settings it
    // must come before lame_init_params.
    lame_set_bWriteVbrTag(lame, 1);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        why = "the MP3 encoder refused its settings";
        return false;
    }
    const int chunk = 8192;
    std::vector<float> left(chunk), right(chunk);
    // LAME's worst case for one call is 1.25 bytes per sample plus 7200, here 17440 bytes.
    std::vector<unsigned char> out(size_t(chunk) * 5 / 4 + 7200);
    bytes.clear();
    size_t frames = samples.size() / 2;
    for (size_t at = 0; at < frames; at += chunk) {
        int n = int(std::min(size_t(chunk), frames - at));
        for (int i = 0; i < n; ++i) {
            left[size_t(i)] = samples[(at + size_t(i)) * 2];
            right[size_t(i)] = samples[(at + size_t(i)) * 2 + 1];
        }
        int written = lame_encode_buffer_ieee_float(lame, left.data(), right.data(), n,
                                                    out.data(), int(out.size()));
        // Zero is a normal result, as the encoder holds samples back until it has a full frame.
        if (written < 0) {
            lame_close(lame);
            why = "the MP3 encoder failed";
            return false;
        }
        bytes.insert(bytes.end(), out.begin(), out.begin() + written);
    }
    // Brings out the frames still held back; without it the end of the track would be lost.
    int written = lame_encode_flush(lame, out.data(), int(out.size()));
    if (written > 0)
        bytes.insert(bytes.end(), out.begin(), out.begin() + written);
    // The first frame was kept free for the tag that tells players the exact length.
    std::vector<unsigned char> tag(4096);
    // Has to follow the flush, when the totals are final, and precede lame_close, which frees the
    // encoder.
    size_t tag_size = lame_get_lametag_frame(lame, tag.data(), tag.size());
    // The tag overwrites the reserved frame in place, so the audio after it doesn't move.
    if (tag_size > 0 && tag_size <= bytes.size())
        std::copy(tag.begin(), tag.begin() + long(tag_size), bytes.begin());
    lame_close(lame);
    return true;
}
