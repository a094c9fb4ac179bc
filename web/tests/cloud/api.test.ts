import { beforeEach, describe, expect, test, vi } from 'vitest';
import { BLOB_DIGEST_CHUNK } from '../../src/cloud/digest';
import { type StudioCommand } from '../../src/cloud/api';
import { cloud, freshPage, signedIn, page } from '../support/page';

const DEVICE = '3f2a9c1e-4b5d-4e6f-8a7b-9c0d1e2f3a4b';
const HW = 'ab'.repeat(32);

beforeEach(async () => {
  await freshPage({ disk: { deviceId: DEVICE }, hwId: HW });
  await signedIn();
});

const lastRequest = async () => (await cloud.state()).requests.at(-1);

describe('conversations', () => {
  test('active sessions only, titled by their project, newest first', async () => {
    const old = await cloud.conversation({ name: 'Castle', updated_at: 100, studio_id: 'studio-1', working: 1 });
    const fresh = await cloud.conversation({ name: 'Racer', updated_at: 300 });
    await cloud.conversation({ name: 'Gone', updated_at: 200, status: 'archived' });
    const created = await page().api.createConversation('New conversation');
    const list = await page().api.conversations();
    expect(list.map((c) => c.title)).toEqual(['New conversation', 'Racer', 'Castle']);
    expect(list[0]!.id).toBe(created);
    expect(list.find((c) => c.id === old.session.id)).toEqual({
      id: old.session.id,
      title: 'Castle',
      updated: 100,
      working: true,
      studio: 'studio-1',
    });
    expect(list.find((c) => c.id === fresh.session.id)?.working).toBe(false);
  });
});

describe('request shapes', () => {
  test('send leaves out an empty attachment list', async () => {
    const { session } = await cloud.conversation();
    await page().api.send(session.id, 'Build a tower', 'c1');
    await page().api.send(session.id, 'With this', 'c2', ['att1']);
    const [first, second] = (await cloud.state()).messages;
    expect(first).toEqual({ session_id: session.id, client_message_id: 'c1', message: 'Build a tower' });
    expect(second.attachments).toEqual(['att1']);
  });

  test('bindStudio trims the place id and names the device', async () => {
    const { session } = await cloud.conversation();
    const target = await page().api.bindStudio(session.id, { id: '  place-7 ', name: 'My Place' });
    expect(target).toEqual({ studio_id: 'place-7', studio_name: 'My Place', this_device: true });
    const body = JSON.parse((await lastRequest()).body);
    expect(body).toEqual({ studio_id: 'place-7', studio_name: 'My Place', device: DEVICE, hw_id: HW });
    expect(Object.keys(body)).toEqual(['studio_id', 'studio_name', 'device', 'hw_id']);
    expect(await page().api.studioTarget(session.id)).toEqual(target);
    expect((await lastRequest()).path).toBe(`/v1/sessions/${session.id}/studio-target?device=${DEVICE}`);
    // White_Space trimming: U+0085 and U+3000 go too.
    await page().api.bindStudio(session.id, { id: '\u0085place-8\u3000', name: 'My Place' });
    expect(JSON.parse((await lastRequest()).body).studio_id).toBe('place-8');
  });

  test('without device ids bindStudio sends device null and no hw_id', async () => {
    await freshPage({ fail: { device_id: 'Could not save the device id' }, hwId: null });
    await signedIn();
    const { session } = await cloud.conversation();
    await page().api.bindStudio(session.id, { id: 42, name: undefined });
    expect(JSON.parse((await lastRequest()).body)).toEqual({ studio_id: '', studio_name: '', device: null });
  });

  test('nextStudioCommand asks for exactly the running ids and the device', async () => {
    await freshPage({ fail: { device_id: 'no' } });
    await signedIn();
    await cloud.commands([{ id: 'c1', request: {}, timeout_secs: 5 }]);
    expect(await page().api.nextStudioCommand([])).toMatchObject({ command: { id: 'c1' } });
    expect((await lastRequest()).path).toBe('/v1/connectors/studio/next?wait=25000');

    await freshPage({ disk: { deviceId: DEVICE } });
    await signedIn();
    await cloud.commands([{ id: 'c2', request: {}, timeout_secs: 5 }]);
    await page().api.nextStudioCommand(['a', 'b']);
    expect((await lastRequest()).path).toBe(`/v1/connectors/studio/next?wait=25000&running=a,b&device=${DEVICE}`);
  });

  test('a long poll waits for a command queued meanwhile, and skips running ones', async () => {
    const polling = page().api.nextStudioCommand(['c1']);
    await new Promise((r) => setTimeout(r, 30));
    await cloud.commands(
      [
        { id: 'c1', request: {}, timeout_secs: 5 },
        { id: 'c2', request: {}, timeout_secs: 5 },
      ],
      true,
    );
    expect(await polling).toEqual({ command: { id: 'c2', request: {}, timeout_secs: 5 }, concurrent: true });
  });

  test('ids from the service are encoded in paths; normal ids are unchanged', async () => {
    await page().api.cancel('job/../1 x');
    await page().api.cancel('job_123');
    expect((await cloud.state()).cancels).toEqual(['job/../1 x', 'job_123']);
    const paths = (await cloud.state()).requests.map((r: { path: string }) => r.path);
    expect(paths).toEqual(['/v1/jobs/job%2F..%2F1%20x/cancel', '/v1/jobs/job_123/cancel']);
  });

  test('heartbeat sends the health record with the device ids', async () => {
    await page().api.studioHeartbeat({ polling: true, failures: 0 });
    expect((await cloud.state()).heartbeats).toEqual([{ pickup: { polling: true, failures: 0 }, device: DEVICE, hw_id: HW }]);
  });

  test('upload sends the bytes with their type, encoded name and digest', async () => {
    const { session } = await cloud.conversation();
    const file = new File([new Uint8Array([1, 2, 3, 4])], 'mon château.png', { type: 'image/png' });
    const attachment = await page().api.upload(session.id, file);
    const [upload] = (await cloud.state()).uploads;
    expect(upload).toMatchObject({ id: attachment.id, type: 'image/png', name: 'mon château.png', size: 4 });
  });

  test("upload of a file larger than a digest chunk, with the type the page judged, passes the service's digest check", async () => {
    const { session } = await cloud.conversation();
    const bytes = new Uint8Array(BLOB_DIGEST_CHUNK * 2 + 123);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7) & 0xff;
    const file = new File([bytes], 'take.mkv', { type: '' });
    await page().api.upload(session.id, file, 'video/x-matroska');
    const [upload] = (await cloud.state()).uploads;
    expect(upload).toMatchObject({ type: 'video/x-matroska', name: 'take.mkv', size: bytes.length });
  });

  test('sessionFeedback gives an empty list when the answer has none', async () => {
    await cloud.inject({ path: '/v1/feedback', status: 200, body: {} });
    expect(await page().api.sessionFeedback('s 1')).toEqual([]);
    expect((await lastRequest()).path).toBe('/v1/feedback?session_id=s%201');
  });

  test('avatar gives an object URL, or null when refused', async () => {
    expect(await page().api.avatar()).toMatch(/^blob:/);
    await cloud.inject({ path: '/v1/me/avatar', status: 404, body: { error: 'no_avatar' } });
    expect(await page().api.avatar()).toBeNull();
  });
});

describe('answerStudioCommand', () => {
  const command: StudioCommand = { id: 'cmd-1', request: {}, timeout_secs: 30 };

  test('posts the answer', async () => {
    await page().api.answerStudioCommand(command, { response: { jsonrpc: '2.0', id: 1, result: {} } });
    expect((await cloud.state()).results).toEqual([{ id: 'cmd-1', answer: { response: { jsonrpc: '2.0', id: 1, result: {} } } }]);
  });

  test.each([404, 409, 400])('a %i counts as delivered', async (status) => {
    await cloud.inject({ path: '/v1/connectors/studio/results/cmd-1', status, body: { error: 'gone' } });
    await expect(page().api.answerStudioCommand(command, { error: 'x' })).resolves.toBeUndefined();
  });

  test.each([429, 500, 503])('a %i is thrown for a retry', async (status) => {
    await cloud.inject({ path: '/v1/connectors/studio/results/cmd-1', status, body: { error: 'later' } });
    await expect(page().api.answerStudioCommand(command, { error: 'x' })).rejects.toMatchObject({ status });
  });
});

describe('image', () => {
  const jpegA = Buffer.from('ffd8ffe000104a464946', 'hex').toString('base64');
  const jpegB = Buffer.from('0102030405ffd9', 'hex').toString('base64');

  test('joins verified parts into a JPEG object URL', async () => {
    const { ref } = await cloud.artifact({ parts: [jpegA, jpegB] });
    const made = vi.spyOn(URL, 'createObjectURL');
    const url = await page().api.image(ref);
    expect(url).toBe(made.mock.results[0]!.value);
    const blob = made.mock.calls[0]![0] as Blob;
    expect(blob.type).toBe('image/jpeg');
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(new Uint8Array([...Buffer.from(jpegA, 'base64'), ...Buffer.from(jpegB, 'base64')]));
    URL.revokeObjectURL(url);
  });

  test('a changed manifest digest fails before any part is fetched', async () => {
    const { ref } = await cloud.artifact({ parts: [jpegA] });
    await expect(page().api.image({ ...ref, manifest_sha256: '0'.repeat(64) })).rejects.toThrow('Image identity changed');
    const paths = (await cloud.state()).requests.map((r: { path: string }) => r.path);
    expect(paths.some((p: string) => p.includes('/parts/'))).toBe(false);
  });

  test('a wrong kind fails the identity check', async () => {
    const { ref } = await cloud.artifact({ parts: [jpegA] });
    await expect(page().api.image({ ...ref, kind: 'video' })).rejects.toThrow('Image identity changed');
  });

  test('a record of another artifact fails the identity check', async () => {
    const { ref } = await cloud.artifact({ parts: [jpegA] });
    const record = { id: 'other', status: 'ready', kind: ref.kind, manifest_sha256: ref.manifest_sha256, manifest: { parts: [] } };
    await cloud.inject({ path: `/v1/artifacts/${ref.artifact_id}`, status: 200, body: { artifact: record } });
    await expect(page().api.image(ref)).rejects.toThrow('Image identity changed');
  });

  test('an artifact that is not ready fails the identity check', async () => {
    const { ref } = await cloud.artifact({ parts: [jpegA], status: 'pending' });
    await expect(page().api.image(ref)).rejects.toThrow('Image identity changed');
  });

  test('changed bytes and refused parts have their own texts', async () => {
    const { ref } = await cloud.artifact({ parts: [jpegA, jpegB] });
    await cloud.inject({ path: `/v1/artifacts/${ref.artifact_id}/parts/1`, status: 200, body: 'other bytes' });
    await expect(page().api.image(ref)).rejects.toThrow('Image bytes changed');
    await cloud.inject({ path: `/v1/artifacts/${ref.artifact_id}/parts/0`, status: 500, body: { error: 'x' } });
    await expect(page().api.image(ref)).rejects.toThrow('Image download failed');
  });
});
