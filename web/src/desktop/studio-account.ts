// Which Roblox user a Studio place is signed in as, asked through StudioMCP's execute_luau.
import { trimText } from '../format/text';
import { timings } from '../timings';

export interface StudioAccount {
  userId: string;
  username: string | null;
}

const USER_ID = /^[1-9]\d{0,19}$/;

/** The Luau that asks Studio which Roblox user it is signed in as ("<id>\t<name>", or "0"). */
export function studioAccountScript(knownUserId?: string): string {
  const lines = [
    'local id = game:GetService("StudioService"):GetUserId()',
    'if type(id) ~= "number" or id <= 0 then return "0" end',
    'local s = string.format("%d", id)',
  ];
  if (knownUserId !== undefined) lines.push(`if s == "${knownUserId}" then return s end`);
  lines.push(
    'local ok, name = pcall(function() return game:GetService("Players"):GetNameFromUserIdAsync(id) end)',
    'if ok and type(name) == "string" then return s .. "\\t" .. name end',
    'return s .. "\\t"',
  );
  return lines.join('\n');
}

/** Reads the answer of the script above; null when it tells nothing usable. */
export function parseStudioAccount(answer: unknown): StudioAccount | null {
  const result = (answer as { result?: { isError?: unknown; content?: unknown } } | null)?.result;
  if (!result || result.isError === true) return null;
  const first = Array.isArray(result.content) ? (result.content[0] as { text?: unknown } | undefined) : undefined;
  const text = typeof first?.text === 'string' ? trimText(first.text) : '';
  if (!text) return null;
  const [idPart = '', namePart] = text.split('\t');
  const userId = trimText(idPart);
  if (userId === '0') return { userId: '0', username: null };
  if (!USER_ID.test(userId)) return null;
  const username = trimText(namePart ?? '');
  return { userId, username: username || null };
}

/** Runs one request through the desktop side's StudioMCP relay. */
export type StudioRpc = (request: unknown, timeoutSecs: number) => Promise<unknown>;

/** The Studio user of a place; null when Studio could not say. */
export async function readStudioAccount(rpc: StudioRpc, studioId: string, robloxUserId?: string): Promise<StudioAccount | null> {
  const known = robloxUserId !== undefined && USER_ID.test(robloxUserId) ? robloxUserId : undefined;
  try {
    const answer = await rpc(
      {
        jsonrpc: '2.0',
        id: 1,
        method: 'tools/call',
        params: {
          name: 'execute_luau',
          arguments: { studio_id: studioId, datamodel_type: 'Edit', code: studioAccountScript(known) },
        },
      },
      timings.studioAccountTimeoutSecs,
    );
    return parseStudioAccount(answer);
  } catch {
    return null;
  }
}
