// The conversation feed model: pure functions of their inputs, no view code.
export * from './types';
export { applyFeedEvent, applyFeedEvents, isThinking, turnErrorText, OUT_OF_CREDITS_NOTE, STOPPED_NOTE } from './items';
export { applyLiveEvent, emptyFeedState, openedFeedState, type FeedState, type LiveEventOutcome } from './live';
export { buildThreadBlocks, ACTIVITY_GAP_SECONDS } from './blocks';
export * from './options';
export * from './uploads';
export * from './status';
export { firstLine } from '../format/text';
