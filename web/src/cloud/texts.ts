// The sentences shown for refused requests. Refusals speak in the agent's voice; error texts are
// keyed by a service error code or reason.

export const refusalTexts: Readonly<Record<string, string>> = {
  internal_workflow:
    "How Corvane works inside is private, so I can't help with that. I'm glad to keep building your game: tell me what you'd like to make or change.",
  protected_material:
    "That stays private: how Corvane works inside, and other people's work. I'm glad to keep building your game: tell me what you'd like to make or change.",
  credential_in_prompt: "Please don't paste keys, cookies, passwords or tokens here: Corvane never needs them. Take it out and send your message again.",
  roblox_content: "I can't make that: it may go against Roblox's community rules. I'm glad to help with something else for your game.",
  roblox_automation:
    "I can't do that: Corvane builds in your own Studio and doesn't automate Roblox accounts or live games. I'm glad to help with something else.",
  unsafe_execution: "I can't do that: it goes beyond what Corvane may do in your project. Tell me what you'd like built instead.",
};

export const defaultRefusal = "I can't help with that one. I'm glad to keep building your game: tell me what you'd like to make or change.";

export const errorTexts: Readonly<Record<string, string>> = {
  session_pending_limit: 'This conversation already has a message waiting. Wait for it to finish or stop it.',
  account_pending_limit: 'Too many messages are waiting across your conversations. Try again shortly.',
  daily_turn_limit: "You reached today's message allowance.",
  out_of_credits: "You're out of credits. Buy more to keep building; a build that paused for credits carries on by itself.",
  insufficient_credits:
    "You don't have enough credits left to start a brand-new map (Small maps need 50+ credits). Top up your credits, or send a smaller request like an edit, script, UI, animation, or standalone asset.",
  roblox_signin_required:
    'Low-poly builds need your permission to upload assets to your Roblox account or Group. Click Redo sign-in above, click Select next to your account (and/or the Group that owns your game), and approve.',
  roblox_group_permission_required:
    "This place belongs to a Roblox Group that Corvane doesn't have upload permission for yet. Open Settings → Account → Sign out, sign in with Roblox again, and select that Group on Roblox's permission page.",
  roblox_unavailable: "Roblox's sign-in service is temporarily unavailable. Try again in a moment.",
  invalid_promo_code: "That isn't a promo code. Check it and try again.",
  promo_not_found: "There's no promo code like that. Check it and try again.",
  promo_already_redeemed: 'Your account has used this promo code already.',
  promo_used_up: 'That promo code has been used up.',
  promo_expired: 'That promo code has expired.',
  checkout_pilot_only: "Buying credits isn't open yet.",
  checkout_not_configured: "Buying credits isn't available right now. Try again later.",
  author_not_enabled: 'The cloud agent is not enabled for this account yet.',
  request_judge_unavailable: 'Request review is temporarily unavailable. Try again later.',
  session_busy: 'Wait for the current reply to finish before changing the Studio.',
  studio_in_use: "That Studio window is busy with another conversation's reply.",
  attachment_video_too_large: 'That video is over 90 MB. Trim it or lower its resolution, then attach it again.',
  attachment_image_too_large: 'That picture is over 20 MB. Attach a smaller one.',
  attachment_type_unsupported: 'Attach a video (MP4, MOV, M4V, WebM) or a picture (PNG, JPEG, WebP, GIF).',
  attachment_digest_mismatch: 'The file changed while it was uploading. Attach it again.',
  attachment_incomplete: 'The upload did not finish. Attach the file again.',
  attachment_pending_limit: 'Too many files are waiting to be sent in this conversation. Send or remove some first.',
  invalid_attachments: 'An attached file was already sent or is no longer available. Attach it again.',
};

function own(table: Readonly<Record<string, string>>, key: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

/** The agent's refusal for a refused request, or nothing when the code is no refusal. */
export function refusalFor(code: string, reason: string): string | undefined {
  if (code !== 'request_rejected' && code !== 'request_needs_review') return undefined;
  return own(refusalTexts, reason) ?? defaultRefusal;
}

/** The user-facing sentence for a refused request. */
export function refusalMessage(code: string, reason: string): string {
  return own(refusalTexts, reason) ?? own(errorTexts, reason) ?? own(errorTexts, code) ?? code;
}
