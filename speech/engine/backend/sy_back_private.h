/* The acoustic back end's record: the voice model (the three collections of
 * a voice sub-pack and the selected model's trees), the state-slot ring and
 * the frame buffer laid out by parameter generation (sy_back.cpp), and the
 * waveform generator's state (sy_wave.cpp). One record per processor
 * instance, allocated whole from the engine's arena; nothing else is
 * allocated while speaking. C-compatible. */
#pragma once

#include <stdint.h>

#include "speech/engine/backend/sy_out.h"
#include "speech/engine/backend/sy_synth.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_env.h"
#include "speech/engine/frame/sy_res.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of a voice collection: where its data starts and where it ends
 * (item offsets). */
typedef struct syVoiceEntry {
    uint32_t data;
    uint32_t end;
} syVoiceEntry;

/* The voice key of a speaker number, null for numbers without a voice. */
const syResId *syVoice_SpeakerKey(uint32_t speakerId);
/* The first entry of a collection listing modelId (the whole id, or its low
 * byte when lowByte is non-zero). 1 found, 0 none; an entry that does not
 * fit the collection fails the status word. */
int32_t syVoice_FindEntry(syEnv *env, syResItem *item, uint32_t modelId, int32_t lowByte, syVoiceEntry *out);

#define SY_BACK_STATES 5u          /* states per unit */
#define SY_BACK_SLOTS 120u         /* state-slot ring */
#define SY_BACK_CHUNK_UNITS 22u    /* units computed at once */
#define SY_BACK_FRAMES 64u         /* frames generated at once */
#define SY_BACK_FRAME_UNITS 500u   /* duration units per 5 ms frame */
#define SY_BACK_MIN_DURATION 100u  /* shortest state, duration units */
#define SY_BACK_SPEED_NORMAL 1024u
#define SY_BACK_PITCH_NORMAL 128u

#define SY_WAVE_RATE 16000u
#define SY_WAVE_FORMAT 0x210u      /* 0x200 + 16: 16 kHz, 16-bit samples */
#define SY_WAVE_ORDER 24u          /* line-spectral frequencies */
#define SY_WAVE_STREAMS SY_VOICE_SPECTRUM_STREAMS /* gain, then the 24 frequencies */
#define SY_WAVE_FRAME_SAMPLES 80u
#define SY_WAVE_FRAME_FRACTION 4096u  /* pitch periods count 1/4096 frame */
#define SY_WAVE_UNVOICED_PERIOD 2457u
#define SY_WAVE_OUT_SAMPLES 704u
#define SY_WAVE_EXC_SAMPLES 200u
#define SY_WAVE_PULSE_SAMPLES 176u
#define SY_WAVE_NOISE_SAMPLES 144u
#define SY_WAVE_NOISE_TABLE 272u
#define SY_WAVE_RING_OUT 64u       /* samples a voiced period rings on */
#define SY_WAVE_FADE_SAMPLES 64u   /* end-of-text fade */
#define SY_WAVE_VOLUME_REFERENCE 10000 /* the volume the samples leave at unscaled */
#define SY_WAVE_CACHE_STATES 32u   /* spectrum records cached per batch */
#define SY_WAVE_PITCH_LEAF SY_VOICE_PITCH_BYTES     /* bytes of a pitch leaf record */
#define SY_WAVE_STREAM_RECORD SY_VOICE_STREAM_BYTES /* bytes of one stream's record in a spectrum leaf */

/* One collection of the voice and where the selected model's trees lie in it
 * (item offsets). */
typedef struct syVoiceTree {
    uint32_t start;       /* first node byte */
    uint32_t length;      /* node bytes */
    uint32_t leafStart;   /* leaf table, right after the nodes */
    uint32_t leafEnd;     /* end of the leaf table (bound of every leaf read) */
    uint32_t recordBytes; /* bytes of one leaf record; the walk returns only
                           * leaves whose whole record lies in the table */
} syVoiceTree;

typedef struct syVoiceModel {
    syResPackList *voice;     /* the speaker's sub-pack; null: no voice */
    syResItem *duration;      /* the three collections; null when missing */
    syResItem *pitch;
    syResItem *spectrum;
    syOutChannel *channel;
    const syBackProsody *prosody;
    int32_t model;            /* model id selected, -1 none */
    uint8_t durLeafHeaders;   /* the entries' bit 15: 4-byte leaf headers */
    uint8_t pitchLeafHeaders;
    uint8_t specLeafHeaders;
    uint8_t highRegister;     /* mean pitch nearer 220 Hz than 150 Hz */
    uint16_t meanPitch;       /* Hz */
    uint16_t sampleRate;
    syVoiceTree phoneTree;    /* phone-duration tree */
    syVoiceTree stateTree;    /* state-duration tree */
    syVoiceTree pitchTrees[SY_BACK_STATES];
    syVoiceTree specTrees[SY_BACK_STATES];
} syVoiceModel;

/* A state slot of the ring: 16 bytes. */
typedef struct syStateSlot {
    uint32_t duration;        /* duration units, after speed scaling */
    uint32_t pitchLeaf;       /* item offset of the state's pitch record */
    uint32_t specLeaf;        /* item offset of its spectrum record */
    uint16_t unit;
    uint8_t state;            /* 0..4 */
    uint8_t spare;
} syStateSlot;

/* A pending frame. */
typedef struct syFrame {
    int32_t gain;             /* filled by the generator */
    int32_t period;           /* 1/4096 frame; filled by the generator */
    uint8_t slot;             /* state slot */
} syFrame;

/* The waveform generator's state. */
typedef struct syWave {
    uint8_t style;            /* whole-utterance mode */
    uint8_t textStart;        /* dropping leading silence */
    uint8_t textEnd;          /* fade at the end */
    uint8_t voiced;           /* voicing of the pending batch */
    uint8_t keptValid;        /* spectral streams and gain keep a frame */
    uint8_t pitchKept;        /* the previous batch was voiced: pitch keeps one */
    uint8_t spare[2];
    int16_t keptPitch;        /* last pitch value synthesised (log, 15 fraction bits) */
    int16_t kept[SY_WAVE_STREAMS];  /* last gain and frequencies synthesised */
    uint32_t frameCount;      /* pending frames in frames[] */
    syFrame frames[SY_BACK_FRAMES];
    int16_t values[SY_BACK_FRAMES][SY_WAVE_STREAMS];  /* solved streams per frame */
    int16_t pitchValues[SY_BACK_FRAMES];              /* solved log pitch per frame */
    int32_t markPosition;     /* start of the next period from the batch's first frame, 1/4096 frame */
    uint32_t noiseIndex;      /* a of the unvoiced excitation */
    int32_t preparedFrame;    /* frame whose smoothed vector is lsfCurrent; -1 none */
    int16_t lsfCurrent[SY_WAVE_ORDER];
    int16_t lsfNext[SY_WAVE_ORDER];
    int16_t excitation[SY_WAVE_ORDER + SY_WAVE_EXC_SAMPLES];  /* filter state, then samples */
    uint32_t excitationCount; /* samples waiting behind the filter state */
    int16_t out[SY_WAVE_OUT_SAMPLES];
    uint64_t outPosition;     /* samples from out[0], 16 fraction bits */
    uint64_t samplesEmitted;  /* since the pass began (observer) */
    uint64_t framesDone;      /* since the pass began (observer) */
    /* Spectrum records of up to 32 states of a batch: slot, then 25 records. */
    uint8_t cacheSlot[SY_WAVE_CACHE_STATES];
    uint8_t cache[SY_WAVE_CACHE_STATES][SY_WAVE_STREAMS * SY_WAVE_STREAM_RECORD];
    uint32_t cacheCount;
    /* Trajectory solver work, one stream at a time (the kept frame + 64):
     * the five diagonals of R (diagonal, first and second below), factored
     * in place into D and L; the right side, then the substitutions. */
    int32_t diag[SY_BACK_FRAMES + 1];
    int32_t off1[SY_BACK_FRAMES + 1];
    int32_t off2[SY_BACK_FRAMES + 1];
    int64_t rhs[SY_BACK_FRAMES + 1];
    int16_t means[SY_BACK_FRAMES + 1][3];
    uint16_t weights[SY_BACK_FRAMES + 1][3];
} syWave;

/* The working set of a sentence being spoken: the generator's state and
 * the state-slot ring (about 17 KB). Nothing in it outlives a pass, so it
 * is not kept with the processor instance (whose record lives in the chunk
 * router's small arena, next to the other instances and the utterance):
 * syBack_Speak puts it on the speaking thread's stack, unless the caller
 * attached one of its own (tests and the copy synthesiser, which look into
 * it). */
typedef struct syBackWork {
    syWave wave;
    syStateSlot slots[SY_BACK_SLOTS];
} syBackWork;

/* The back end of one processor instance. */
struct syBack {
    syEnv *env;
    syVoiceModel model;
    syBackWork *work;         /* the working set while speaking (see above) */
    uint32_t slotNext;        /* next slot to fill (ring index) */
    uint32_t slotOldest;      /* oldest slot whose frames are not generated */
    uint32_t timeStart;       /* start of the next state, duration units from the first pending frame */
    uint32_t timeFrame;       /* centre of the next frame to lay out, duration units, same origin */
    uint32_t unitFirst;       /* first unit of the pass (observer) */
    uint64_t framesLaid;      /* frames laid out since the pass began (observer) */
    uint32_t word;            /* the pass's query word (copied into every question) */
    uint8_t started;          /* the start notice went out for the current text */
};

/* ---- Between parameter generation and the waveform generator ---- */

/* Resets the frame buffer and the generator's state for a pass: no kept
 * frames, output position 0, text flags from the accessor table when the
 * style is set. */
void syWave_Reset(syBack *back, const syBackAccess *access);
/* Generates the pending frames (frameCount of them, all with the batch's
 * voicing wave.voiced). continues: the frames that follow keep that voicing,
 * so only max(6, n/2 + n/4) frames are used and the last 3 of them stay.
 * Moves back->timeStart and back->timeFrame back by 500 per frame that left
 * the buffer. A failed read sets the status word and returns. */
void syWave_Generate(syEnv *env, syBack *back, int32_t continues);
/* End of a pass: output position raised to at least 64 samples, the end
 * fade when the text-end flag is set, every sample emitted. */
void syWave_Finish(syEnv *env, syBack *back);

/* ---- Parameter generation (sy_back.cpp), also used by tests ---- */

/* Opens the voice of speaker key id: its sub-pack and three collections. A
 * voice without the spectrum collection leaves model->voice set and no
 * collections (nothing is spoken). */
void openVoiceModel(syEnv *env, syVoiceModel *model, syResPackList *packs, const syResId *key,
                    syOutChannel *channel, const syBackProsody *prosody);
void closeVoiceModel(syEnv *env, syVoiceModel *model);
/* Selects the entry of model id in each collection and reads its header;
 * -1 when a collection lists no such model or its rate is not 16,000,
 * else 0. */
int32_t selectModel(syEnv *env, syVoiceModel *model, uint32_t modelId);
/* The register whose glottal pulses a voice of this mean pitch (Hz) takes:
 * 1, the high register, when the mean lies nearer 220 Hz than 150 Hz. */
uint8_t highRegisterOf(uint32_t meanPitch);
/* Walks the tree with the query (its phone and syllable set) and returns
 * the item offset of the leaf's record, or 0 with the status word 0 when
 * the walk fails (a jump that does not go forward inside the tree, a leaf
 * outside its table, a failed read). */
uint32_t walkVoiceTree(syEnv *env, syResItem *item, const syVoiceTree *tree, const syBackAccess *access,
                       syQuery *query);
/* Synthesises the utterance of the accessor table. */
void synthesizeSpan(syEnv *env, syBack *back, const syBackAccess *access);
/* Computes n units from unit first into the state slots from slot g on
 * (wrapping at SY_BACK_SLOTS): tree walks, durations after scaling, leaf
 * offsets. 0 when a walk or a read failed (status word 0), else 1. */
int32_t computeUnits(syEnv *env, syBack *back, const syBackAccess *access, uint32_t first, uint32_t n,
                     uint32_t g);
/* Lays count states from slot on out as frames (from back->timeStart,
 * back->timeFrame), generating batches as they fill or the voicing changes.
 * The state after the last one is slot + count when nextKnown is nonzero,
 * else there is none. */
void expandStates(syEnv *env, syBack *back, const syBackAccess *access, uint32_t slot, uint32_t count,
                  int32_t nextKnown);

/* The observer set by syBack_SetObserver (null: none). */
const syBackObserver *syBack_Observer(void);

#ifdef __cplusplus
}
#endif
