import { beforeEach, describe, expect, test } from 'vitest';
import { CloudApiError, refusalOf, supportCodeOf } from '../../src/cloud/errors';
import { defaultRefusal, errorTexts, refusalFor, refusalTexts } from '../../src/cloud/texts';
import { cloud, freshPage, signedIn, page } from '../support/page';

const core = () => page().api.core;

beforeEach(async () => {
  await freshPage();
  await signedIn();
});

async function refusedWith(status: number, body: unknown): Promise<CloudApiError> {
  await cloud.inject({ path: '/v1/billing/balance', status, body });
  try {
    await core().json('/v1/billing/balance');
  } catch (error) {
    return error as CloudApiError;
  }
  throw new Error('the request was not refused');
}

describe('refused requests become CloudApiError', () => {
  test.each([
    // body, status, message, code, reason, refusal
    ['not JSON', 502, 'upstream broke', 'HTTP 502', 'HTTP 502', '', undefined],
    ['no error field', 400, { detail: 'x' }, 'HTTP 400', 'HTTP 400', '', undefined],
    [
      'a refusal reason',
      403,
      { error: 'request_rejected', reason: 'protected_material' },
      refusalTexts.protected_material,
      'request_rejected',
      'protected_material',
      refusalTexts.protected_material,
    ],
    ['a known code', 402, { error: 'out_of_credits' }, errorTexts.out_of_credits, 'out_of_credits', '', undefined],
    [
      'review with an unknown reason',
      403,
      { error: 'request_needs_review', reason: 'mystery' },
      'request_needs_review',
      'request_needs_review',
      'mystery',
      defaultRefusal,
    ],
    [
      'a reason known to the error texts goes before the code',
      429,
      { error: 'out_of_credits', reason: 'daily_turn_limit' },
      errorTexts.daily_turn_limit,
      'out_of_credits',
      'daily_turn_limit',
      undefined,
    ],
    [
      'a refusal reason wins whatever the code',
      400,
      { error: 'session_busy', reason: 'credential_in_prompt' },
      refusalTexts.credential_in_prompt,
      'session_busy',
      'credential_in_prompt',
      undefined,
    ],
    ['an unknown code is shown as it is', 409, { error: 'something_new' }, 'something_new', 'something_new', '', undefined],
  ])('%s', async (_name, status, body, message, code, reason, refusal) => {
    const error = await refusedWith(status, body);
    expect(error).toBeInstanceOf(CloudApiError);
    expect(error).toMatchObject({ name: 'CloudApiError', message, status, code, reason });
    expect(refusalOf(error)).toBe(refusal);
    expect(supportCodeOf(error)).toMatch(/^req_/);
  });

  test('the readers give nothing for other errors', () => {
    expect(refusalOf(new Error('x'))).toBeUndefined();
    expect(supportCodeOf(new Error('x'))).toBeUndefined();
    expect(supportCodeOf('text')).toBeUndefined();
  });
});

describe('text tables', () => {
  test('refusalFor answers only refusal codes', () => {
    expect(refusalFor('request_rejected', 'roblox_content')).toBe(refusalTexts.roblox_content);
    expect(refusalFor('request_needs_review', '')).toBe(defaultRefusal);
    expect(refusalFor('out_of_credits', 'roblox_content')).toBeUndefined();
  });

  test('inherited object keys are no texts', () => {
    expect(refusalFor('request_rejected', 'constructor')).toBe(defaultRefusal);
  });

  test('the error table holds its 26 codes in order', () => {
    expect(Object.keys(errorTexts)).toEqual([
      'session_pending_limit',
      'account_pending_limit',
      'daily_turn_limit',
      'out_of_credits',
      'insufficient_credits',
      'roblox_signin_required',
      'roblox_group_permission_required',
      'roblox_unavailable',
      'invalid_promo_code',
      'promo_not_found',
      'promo_already_redeemed',
      'promo_used_up',
      'promo_expired',
      'checkout_pilot_only',
      'checkout_not_configured',
      'author_not_enabled',
      'request_judge_unavailable',
      'session_busy',
      'studio_in_use',
      'attachment_video_too_large',
      'attachment_image_too_large',
      'attachment_type_unsupported',
      'attachment_digest_mismatch',
      'attachment_incomplete',
      'attachment_pending_limit',
      'invalid_attachments',
    ]);
  });
});
